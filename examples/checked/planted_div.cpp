#include "zelopen.h"

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time, void*, void*,
                      zel_int* iflag, void*, void*, void*, void*, void*, void*, void*) {
    if (*iflag != 1) return;
    // A rate over the time run so far: 0/0 at the first call.
    const zel_double rate = (t[0] - t[0]) / *time;
    q[0] = static_cast<zel_real>(-rate);
}
