/*
 * Defines USER1 with four typed arguments, copying the first temperature into the first load.
 */
#include "zelopen.h"

extern "C" void USER1(zel_double* t, zel_real* q, zel_double* time, zel_int* iflag) {
    if (*iflag == 1 && *time > 0) q[0] = static_cast<zel_real>(t[0]);
}
