#include "forwarders.h"

// One character argument of 3; the caller's length is not read.
extern "C" void WREAD78_DLL(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                            void* a8, void* a9, zel_len) {
    WREAD78_DLLC(a1, a2, a3, a4, a5, a6, a7, a8, a9, 3);
    // A caller may pass fewer arguments than declared: no tail call over its stack.
    ZEL_NOT_A_TAIL_CALL();
}
