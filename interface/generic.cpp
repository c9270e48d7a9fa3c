#include "forwarders.h"

// Description and second text of 80 characters, group names of 7; the caller's lengths are
// not read.
extern "C" void GENERIC(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                        zel_real* rvals, zel_int* ivals, zel_int* n, zel_len, zel_len, zel_len, zel_len) {
    GENERICC(igen, desc, text2, hgrp, sgrp, rvals, ivals, n, 80, 80, 7, 7);
    // A caller may pass fewer arguments than declared: no tail call over its stack.
    ZEL_NOT_A_TAIL_CALL();
}
