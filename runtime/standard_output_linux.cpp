#if !defined(_WIN32)
#include <cerrno>
#include <unistd.h>

#include "record_output.h"

namespace zel {

void write_to_standard_output(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // Output failures are not the host's concern.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace zel
#endif
