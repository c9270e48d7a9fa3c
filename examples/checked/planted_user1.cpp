#include "zelopen.h"

namespace {
zel_int nodes[3];
}

extern "C" void USER1(void*, zel_double*, void*, zel_real*, void*, void*, zel_double*, void*, void*, zel_int* iflag,
                      void*, void*, void*, void*, void*, void*, void*) {
    if (*iflag != 1) return;
    // One past the list, which only the run can tell.
    for (zel_int j = 0; j < *iflag + 3; ++j) nodes[j] = j;
}
