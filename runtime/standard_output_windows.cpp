/*
 * Writes the bytes to the process's standard output handle with WriteFile, in pieces of at most
 * 2^30 bytes, stopping silently at the first failed or empty write.
 */
#if defined(_WIN32)
#include <windows.h>

#include "record_output.h"

namespace zel {

void write_to_standard_output(const char* bytes, std::size_t size) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0) return;
        bytes += written;
        size -= written;
    }
}

}  // namespace zel
#endif
