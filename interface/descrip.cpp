#include "forwarders.h"

// The host is told the lengths of DESCRIP's six character arguments; the caller's are not read.
extern "C" void DESCRIP(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                        void* a8, void* a9, void* a10, void* a11, zel_len, zel_len, zel_len,
                        zel_len, zel_len, zel_len) {
    DESCRIPC(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, 40, 8, 8, 7, 7, 7);
    // A caller may pass fewer arguments than declared: no tail call over its stack.
    ZEL_NOT_A_TAIL_CALL();
}
