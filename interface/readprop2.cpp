#include "forwarders.h"

// Four one-character arguments; the caller's lengths are not read.
extern "C" void READPROP2(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                          void* a8, zel_len, zel_len, zel_len, zel_len) {
    READPROP2C(a1, a2, a3, a4, a5, a6, a7, a8, 1, 1, 1, 1);
    // A caller may pass fewer arguments than declared: no tail call over its stack.
    ZEL_NOT_A_TAIL_CALL();
}
