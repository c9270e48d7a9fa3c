#include "zelopen.h"

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int* iflag,
                      void*, void*, void*, void*, void*, void*, void*) {
    if (*iflag != 1) return;
    // PARAMS cleared one REAL too far, a bound only the run can tell.
    auto* params = reinterpret_cast<zel_real*>(PARAMS);
    const zel_int count = static_cast<zel_int>(sizeof PARAMS / sizeof(zel_real)) + *iflag;
    for (zel_int j = 0; j < count; ++j) params[j] = 0;
}
