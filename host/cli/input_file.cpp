/*
 * Reads a whole input file into a string, but only after making sure it is a regular file and no
 * larger than a byte limit. regular_file_problem decides from the file's status, and on Windows
 * also from the type of an opened handle. read_regular_file calls it first, then compares the
 * reported size with the limit, then reads in 64 KiB chunks and checks the limit again on each
 * chunk. The file is closed by the unique_ptr's deleter on every return path.
 */
#include "cli/input_file.h"

#include "text/format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zelhost {

namespace {

namespace fs = std::filesystem;

std::string size_text(std::uintmax_t bytes) {
    // Whole mebibytes print as MiB and anything else as bytes: 3145728 gives "3 MiB", while
    // 1500000 gives "1500000 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

struct CloseFile {
    // unique_ptr never calls its deleter on a null pointer, so a failed open never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, CloseFile> open_for_reading(const std::string& path) {
#if defined(_WIN32)
    // _wfopen takes a wide path, so UTF-8 names outside the ANSI code page still open.
    return std::unique_ptr<std::FILE, CloseFile>(_wfopen(fs::u8path(path).c_str(), L"rb"));
#else
    return std::unique_ptr<std::FILE, CloseFile>(std::fopen(path.c_str(), "rb"));
#endif
}

}  // namespace

std::optional<std::string> regular_file_problem(const std::string& path, const std::string& what) {
    std::error_code failure;
    // Errors are swallowed on purpose: a path that is missing has no type, so it falls through as
    // acceptable.
    const fs::file_status status = fs::status(fs::u8path(path), failure);
    if (fs::is_directory(status)) return what + " " + printable(path) + " is a folder";
    bool regular = !fs::exists(status) || fs::is_regular_file(status);
#if defined(_WIN32)
    // Devices (NUL, CON, COM1) pass for regular files here; the handle tells.
    const HANDLE handle = CreateFileW(fs::u8path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // This can only narrow the answer; if the handle cannot be opened, the status result
        // stands.
        regular = regular && GetFileType(handle) == FILE_TYPE_DISK;
        CloseHandle(handle);
    }
#endif
    if (!regular) return what + " " + printable(path) + " is not a regular file (a device, a FIFO or a socket)";
    return std::nullopt;
}

bool read_regular_file(const std::string& path, const std::string& what, std::uintmax_t limit, std::string& text,
                       std::string& error) {
    if (auto problem = regular_file_problem(path, what)) {
        error = *problem;
        return false;
    }
    const std::string too_large = what + " " + printable(path) + " is larger than " + size_text(limit) +
                                  ", the most zelhost reads";
    std::error_code failure;
    const std::uintmax_t size = fs::file_size(fs::u8path(path), failure);
    // If the size could not be read, the check is left to the reading loop.
    if (!failure && size > limit) {
        error = too_large;
        return false;
    }
    const auto file = open_for_reading(path);
    if (!file) {
        error = "cannot read " + what + " " + printable(path) + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    if (!failure) text.reserve(static_cast<std::size_t>(size));
    // The size may have grown since it was asked for.
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // The check comes before the append, so text never goes past limit. With limit 65536 and a
        // 65537-byte file, the first chunk fits exactly and the second, 1-byte chunk fails.
        if (text.size() + got > limit) {
            error = too_large;
            return false;
        }
        text.append(buffer, got);
    }
    // fread returns 0 both at end of file and on error, and only ferror tells the two apart.
    if (std::ferror(file.get())) {
        error = "cannot read " + what + " " + printable(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zelhost
