// The lower-level forwarders that the library's own C++ routines call with a fixed form.
// The others are reached only through the pass-through entry labels in plain_forwarders.S.
#pragma once

#include "zelopen.h"

extern "C" {
ZEL_INTERNAL void DESCRIPC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                           void* a8, void* a9, void* a10, void* a11, zel_len l12, zel_len l13,
                           zel_len l14, zel_len l15, zel_len l16, zel_len l17);
ZEL_INTERNAL void PELTIERC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                           void* a8, void* a9, void* a10, void* a11, zel_len l12, zel_len l13);
ZEL_INTERNAL void TUNITSC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
ZEL_INTERNAL void READPROP2C(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                             void* a8, zel_len l9, zel_len l10, zel_len l11, zel_len l12);
ZEL_INTERNAL void GENERICC(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                           zel_real* rvals, zel_int* ivals, zel_int* n, zel_len desc_length,
                           zel_len text2_length, zel_len hgrp_length, zel_len sgrp_length);
ZEL_INTERNAL void WREAD78_DLLC(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                               void* a7, void* a8, void* a9, zel_len l10);
ZEL_INTERNAL void USER_TINTERPINITC(char* name, zel_len name_length);
ZEL_INTERNAL void NAMEEXPC(void* argument, char* text, zel_len text_length);
ZEL_INTERNAL void LONGNAME_DLLC(zel_real* short_packed, zel_real* long_packed, void* argument,
                                zel_int* long_length, zel_int* mode, zel_int* short_length);
}

// Placed after a call to the host so that the call is not compiled as a tail transfer: a
// forwarder that hands on a fixed number of arguments must not leave its caller's further
// stack arguments where the host routine would find them.
#define ZEL_NOT_A_TAIL_CALL() __asm__ __volatile__("" ::: "memory")
