#include "zelopen.h"

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int* iflag,
                      void*, void*, void*, void*, void*, void*, void*) {
    if (*iflag != 1) return;
    // One INTEGER past IRUN (40004 bytes): short of the next page, in the bytes the block's
    // alignment leaves after it.
    auto* irun = reinterpret_cast<zel_int*>(IRUN);
    const zel_int count = static_cast<zel_int>(sizeof IRUN / sizeof(zel_int)) + *iflag;
    for (zel_int j = 0; j < count; ++j) irun[j] = 0;
}
