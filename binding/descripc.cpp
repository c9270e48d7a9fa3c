/*
 * Hands the library's DESCRIPC call on to the host routine bound in gdescripsym, with the eleven
 * pointers unchanged and each character length narrowed to 32 bits.
 */
#include <cstdint>

#include "forwarders.h"
#include "service_table.h"

// The host's DESCRIP takes its six character lengths as 32-bit integers.
extern "C" void DESCRIPC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                         void* a8, void* a9, void* a10, void* a11, zel_len l12, zel_len l13,
                         zel_len l14, zel_len l15, zel_len l16, zel_len l17) {
    using Host = void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                          void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    const auto host = reinterpret_cast<Host>(gdescripsym);
    // The slot stays empty until InitializeZELSubroutines finds the name, so until then the call
    // does nothing.
    if (host == nullptr) return;
    host(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, static_cast<int32_t>(l12),
         static_cast<int32_t>(l13), static_cast<int32_t>(l14), static_cast<int32_t>(l15),
         static_cast<int32_t>(l16), static_cast<int32_t>(l17));
    ZEL_NOT_A_TAIL_CALL();
}
