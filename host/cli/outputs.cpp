/*
 * Guards zelhost's output files before a run and writes them afterwards. output_problem compares
 * each output path with the inputs, the earlier outputs and the files behind standard output and
 * standard error, and checks its folder, stopping at the first problem. OutputFile owns one FILE*
 * and flushes after every write; for "-" it takes over the original standard output while fd 1
 * then points at standard error. open_closed_standard_streams must run before outputs are opened
 * for a new file never to take descriptor 0, 1 or 2.
 */
#include "cli/outputs.h"

#include "text/format.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelhost {

namespace {

namespace fs = std::filesystem;

// One spelling per file, also for files that do not exist yet: absolute, links resolved as
// far as the path exists, and on Windows without regard to case.
std::string identity(const std::string& path) {
    // Errors go to failure instead of being thrown; if resolving links fails, a lexical normal
    // form stands in, so out/../run.csv still becomes run.csv under the current folder.
    std::error_code failure;
    fs::path absolute = fs::absolute(fs::u8path(path), failure);
    fs::path resolved = fs::weakly_canonical(absolute, failure);
    if (failure) resolved = absolute.lexically_normal();
    std::string text = resolved.u8string();
#if defined(_WIN32)
    // Only ASCII letters are lowered, so names differing in the case of other letters still count
    // as different files.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
    return text;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ignored;
    // fs::equivalent answers only when both files exist, and its error is ignored; for an output
    // not yet written the comparison of spellings decides, so run.csv and ./run.csv match either
    // way.
    return fs::equivalent(fs::u8path(a), fs::u8path(b), ignored) || identity(a) == identity(b);
}

std::string quoted(const std::string& path) { return printable(path); }

std::optional<std::string> folder_problem(const NamedFile& output) {
    fs::path folder = fs::u8path(output.path).parent_path();
    // A bare name such as run.csv has no parent, so the current folder is checked.
    if (folder.empty()) folder = ".";
    std::error_code failure;
    const fs::file_status status = fs::status(folder, failure);
    if (!fs::exists(status))
        return output.what + " " + quoted(output.path) + ": the folder " + quoted(folder.u8string()) + " does not exist";
    if (!fs::is_directory(status))
        return output.what + " " + quoted(output.path) + ": " + quoted(folder.u8string()) + " is not a folder";
    // An output path that is itself a folder is refused; one that does not exist yet passes.
    const fs::file_status own = fs::status(fs::u8path(output.path), failure);
    if (fs::is_directory(own)) return output.what + " " + quoted(output.path) + " is a folder";
    return std::nullopt;
}

// Whether an existing output is the regular file that standard output or standard error
// already writes to ("zelhost m.toml > run.csv" with the CSV named run.csv): the report
// and the rows would overwrite each other.
std::optional<std::string> standard_stream_at(const std::string& path) {
#if defined(_WIN32)
    (void)path;
#else
    struct stat output {};
    // Only regular files are compared, so a terminal or pipe on standard output never matches; the
    // device and inode pair identifies the file whatever its spelling.
    if (::stat(path.c_str(), &output) != 0 || !S_ISREG(output.st_mode)) return std::nullopt;
    for (int fd : {1, 2}) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && stream.st_dev == output.st_dev && stream.st_ino == output.st_ino)
            return fd == 1 ? "standard output" : "standard error";
    }
#endif
    return std::nullopt;
}

std::FILE* open_for_writing(const std::string& path) {
#if defined(_WIN32)
    // The UTF-8 path is converted to a wide path for _wfopen; "wb" creates or empties the file and
    // leaves line endings untranslated.
    return _wfopen(fs::u8path(path).c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

std::string reason(int error_number) { return std::strerror(error_number); }

}  // namespace

std::optional<std::string> output_problem(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        // Standard output is exempt from every check, including the comparison with earlier
        // outputs.
        if (output.path == "-") continue;
        // The gnuplot script names its files; a control character there would end a line of it.
        if (has_control_characters(output.path))
            return output.what + " " + quoted(output.path) + ": a file name with control characters is not taken";
        for (const NamedFile& input : inputs)
            if (same_file(output.path, input.path))
                return output.what + " " + quoted(output.path) + " would overwrite " + input.what;
        // Each pair of outputs is compared once, and the message names the earlier one.
        for (std::size_t j = 0; j < i; ++j)
            if (outputs[j].path != "-" && same_file(output.path, outputs[j].path))
                return output.what + " " + quoted(output.path) + " is also " + outputs[j].what;
        if (auto stream = standard_stream_at(output.path))
            return output.what + " " + quoted(output.path) + " is where " + *stream + " goes already";
        if (auto problem = folder_problem(output)) return problem;
    }
    return std::nullopt;
}

void open_closed_standard_streams() {
#if defined(_WIN32)
    const struct {
        DWORD handle;
        std::FILE* stream;
        const wchar_t* mode;
    } streams[] = {{STD_INPUT_HANDLE, stdin, L"r"}, {STD_OUTPUT_HANDLE, stdout, L"w"}, {STD_ERROR_HANDLE, stderr, L"w"}};
    for (const auto& s : streams) {
        const HANDLE handle = GetStdHandle(s.handle);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || _fileno(s.stream) < 0 ||
            _get_osfhandle(_fileno(s.stream)) == -1)
            (void)_wfreopen(L"NUL", s.mode, s.stream);
    }
#else
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor that fcntl reports as EBADF counts as closed; an open one or any other
        // error is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: the ones below are open by now.
        const int null = ::open("/dev/null", O_RDWR);
        if (null != fd && null >= 0) {
            dup2(null, fd);
            ::close(null);
        }
    }
#endif
}

std::optional<OutputFile> OutputFile::open(const std::string& path, std::string& error) {
    if (path != "-") {
        std::FILE* file = open_for_writing(path);
        if (file == nullptr) {
            error = "cannot write " + quoted(path) + ": " + reason(errno);
            return std::nullopt;
        }
        return OutputFile(file);
    }
    // Text already buffered for standard output is flushed first so it reaches the old destination
    // before fd 1 is switched.
    std::fflush(stdout);
#if defined(_WIN32)
    const int copy = _dup(1);
    std::FILE* file = copy >= 0 ? _fdopen(copy, "wb") : nullptr;
    if (file != nullptr) _setmode(copy, _O_BINARY);
    if (file != nullptr) _dup2(2, 1);
#else
    // The copy keeps the original standard output for the file; fd 1 is pointed at standard error
    // only once fdopen succeeded, so a failure leaves standard output where it was.
    const int copy = dup(1);
    std::FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (file != nullptr) dup2(2, 1);
#endif
    if (file == nullptr) {
        error = "cannot write standard output: " + reason(errno);
        return std::nullopt;
    }
    return OutputFile(file);
}

// The moved-from object holds null, so only one destructor closes the stream.
OutputFile::OutputFile(OutputFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::write(const std::string& text, std::string& error) {
    // errno is cleared so a stale value is not reported; when the library fails without setting
    // it, EIO stands in.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0) return true;
    error = reason(errno != 0 ? errno : EIO);
    return false;
}

bool OutputFile::close(std::string& error) {
    std::FILE* file = file_;
    // file_ is cleared before fclose so the destructor does not close the stream again, whether
    // fclose succeeds or not.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) == 0) return true;
    error = reason(errno != 0 ? errno : EIO);
    return false;
}

bool write_whole_file(const std::string& path, const std::string& text, std::string& error) {
    std::string why;
    std::optional<OutputFile> file = OutputFile::open(path, why);
    if (file && file->write(text, why) && file->close(why)) return true;
    // Open failures already read "cannot write ..." and pass through as they are; write and close
    // failures get the path prefixed.
    error = file ? "writing " + quoted(path) + " failed: " + why : why;
    return false;
}

}  // namespace zelhost
