#include "output_capture.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zel::output_capture {

namespace {

// One call at a time, as the host makes them.
int file = -1;     // the file, -1 before the first try or when none could be made
bool tried = false;
// Its path when it is to be removed at the end: kept where the static objects' destruction
// at the process's end cannot take it away first, as discard runs from another one's.
std::string* named = new std::string;
int saved = -1;    // descriptor 1 as it was before the call, while a capture is under way
long long paused_at = -1;
std::vector<std::pair<long long, long long>> skipped;  // the host's own bytes: [from, to)
std::string module_bytes;

#if defined(_WIN32)
int open_named(const std::string& path) {
    return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
void remove_named(const std::string& path) { _unlink(path.c_str()); }
int open_temporary() {
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "zel", 0, name) == 0) return -1;
    return _open(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long position() { return _lseeki64(file, 0, SEEK_CUR); }
int duplicate(int fd) { return _dup(fd); }
int point(int from, int to) { return _dup2(from, to); }
void close_fd(int fd) { _close(fd); }
int read_some(void* to, unsigned size) { return _read(file, to, size); }
int write_some(int fd, const void* from, unsigned size) { return _write(fd, from, size); }
void rewind_file() {
    _chsize_s(file, 0);
    _lseeki64(file, 0, SEEK_SET);
}
void seek_start() { _lseeki64(file, 0, SEEK_SET); }
#else
int open_named(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2) return fd;
    // Never a standard descriptor, which a host may have left closed.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}
void remove_named(const std::string& path) { unlink(path.c_str()); }
int open_temporary() {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return -1;
    // The stream is never closed: the descriptor is ours for the process's life.
    const int fd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 3);
    std::fclose(f);
    return fd;
}
long long position() { return lseek(file, 0, SEEK_CUR); }
int duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }
int point(int from, int to) {
    int r;
    while ((r = dup2(from, to)) < 0 && errno == EINTR) {
    }
    return r;
}
void close_fd(int fd) { close(fd); }
int read_some(void* to, unsigned size) { return static_cast<int>(read(file, to, size)); }
int write_some(int fd, const void* from, unsigned size) { return static_cast<int>(write(fd, from, size)); }
void rewind_file() {
    if (ftruncate(file, 0) != 0) {
    }
    lseek(file, 0, SEEK_SET);
}
void seek_start() { lseek(file, 0, SEEK_SET); }
#endif

}  // namespace

bool available(const std::string& keep_as) {
    if (!tried) {
        tried = true;
        if (!keep_as.empty()) file = open_named(keep_as);
        if (file >= 0) *named = keep_as;
        else file = open_temporary();
    }
    return file >= 0;
}

void discard() {
    if (file < 0 || saved >= 0) return;
    close_fd(file);
    file = -1;
    if (!named->empty()) remove_named(*named);
    named->clear();
}

void begin() {
    module_bytes.clear();
    skipped.clear();
    paused_at = -1;
    if (!available() || saved >= 0) return;
    std::fflush(stdout);
    saved = duplicate(1);
    if (saved < 0) return;
    if (point(file, 1) < 0) {
        close_fd(saved);
        saved = -1;
    }
}

void pause() {
    if (saved < 0 || paused_at >= 0) return;
    std::fflush(stdout);
    paused_at = position();
}

void resume() {
    if (saved < 0 || paused_at < 0) return;
    std::fflush(stdout);
    skipped.emplace_back(paused_at, position());
    paused_at = -1;
}

const std::string& end() {
    if (saved < 0) return module_bytes;
    std::fflush(stdout);
    if (paused_at >= 0) resume();
    point(saved, 1);
    close_fd(saved);
    saved = -1;
    // Every byte goes on, in order; the module's are kept.
    seek_start();
    std::vector<char> buffer(1 << 16);
    long long at = 0;
    std::size_t next_skip = 0;
    for (;;) {
        const int n = read_some(buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0) break;
        for (int done = 0; done < n;) {
            const int w = write_some(1, buffer.data() + done, static_cast<unsigned>(n - done));
            if (w <= 0) break;
            done += w;
        }
        for (int i = 0; i < n; ++i, ++at) {
            while (next_skip < skipped.size() && at >= skipped[next_skip].second) ++next_skip;
            if (next_skip < skipped.size() && at >= skipped[next_skip].first) continue;
            module_bytes += buffer[static_cast<std::size_t>(i)];
        }
    }
    rewind_file();
    return module_bytes;
}

}  // namespace zel::output_capture
