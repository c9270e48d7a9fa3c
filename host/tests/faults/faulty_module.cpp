// A module whose USER1 fails from t = 20 s on, in the way FAULT names: crash (writes through
// a null pointer), exit (ends the process with status 0, as a Fortran STOP does) or hang
// (never returns). Before that it sets a load of 1 W on node 1, so rows are written.
#include <cstdlib>

#include "zelopen.h"

#define ZELHOST_CRASH 1
#define ZELHOST_EXIT 2
#define ZELHOST_HANG 3

namespace {
volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
}  // namespace

extern "C" void USER1(void*, zel_double*, void*, zel_real* q, void*, void*, zel_double* time, void*, void*,
                      zel_int*, void*, void*, void*, void*, void*, void*, void*) {
    q[0] = 1.0f;
    if (*time < 20.0) return;
#if FAULT == ZELHOST_CRASH
    *nowhere = 1;
#elif FAULT == ZELHOST_EXIT
    std::exit(0);
#elif FAULT == ZELHOST_HANG
    while (forever) {
    }
#endif
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
