#include "sweep/folder_lock.h"

#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zelhost {

namespace {

namespace fs = std::filesystem;

// The lock's file holds the process id of the sweep that holds it, for the message of the
// one that is refused; the lock itself is the system's, not the file's being there.
const char* const lock_name = "sweep.lock";

std::string holder(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string id;
    std::getline(in, id);
    return id.find_first_not_of("0123456789") == std::string::npos && !id.empty() ? " (process " + id + ")" : "";
}

std::string refused(const fs::path& file) {
    return "another sweep" + holder(file) + " is running into " + file.parent_path().u8string() + " (it holds " +
           file.u8string() + "); wait for it to end, or give this one another --out";
}

#if defined(_WIN32)

// Windows locks a range of bytes and keeps others from reading it: the range is one byte
// far past the process id, which stays readable.
constexpr DWORD locked_offset_high = 1;

class WindowsLock : public FolderLock {
public:
    explicit WindowsLock(HANDLE file) : file_(file) {}
    ~WindowsLock() override { CloseHandle(file_); }

private:
    HANDLE file_;
};

#else

class PosixLock : public FolderLock {
public:
    explicit PosixLock(int fd) : fd_(fd) {}
    ~PosixLock() override { ::close(fd_); }

private:
    int fd_;
};

#endif

}  // namespace

std::unique_ptr<FolderLock> FolderLock::take(const fs::path& folder, std::string& error) {
    const fs::path file = folder / lock_name;
    const std::string id = std::to_string(
#if defined(_WIN32)
        GetCurrentProcessId()
#else
        getpid()
#endif
    );
#if defined(_WIN32)
    HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot open " + file.u8string() + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    OVERLAPPED at{};
    at.OffsetHigh = locked_offset_high;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(handle);
        error = refused(file);
        return nullptr;
    }
    DWORD written = 0;
    SetEndOfFile(handle);
    WriteFile(handle, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
    return std::make_unique<WindowsLock>(handle);
#else
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + file.u8string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int why = errno;
        ::close(fd);
        error = why == EWOULDBLOCK ? refused(file) : "cannot lock " + file.u8string() + ": " + std::strerror(why);
        return nullptr;
    }
    if (ftruncate(fd, 0) == 0) {
        const std::string text = id + "\n";
        if (::write(fd, text.data(), text.size()) < 0) {
            // The id is for the message of a sweep that is refused; the lock holds without it.
        }
    }
    return std::make_unique<PosixLock>(fd);
#endif
}

}  // namespace zelhost
