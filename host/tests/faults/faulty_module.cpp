// A module whose USER1 fails from t = 20 s on, in the way FAULT names: crash (writes through
// a null pointer), exit (ends the process with status 0, as a Fortran STOP does), hang
// (never returns) or nan_wall (writes NaN into the temperature of node 2, a boundary);
// inf_last writes +inf into the temperature of node 1 at the last output time, t = 40 s.
// Before that it sets a load of 1 W on node 1, so rows are written.
#include <cstdlib>
#include <limits>

#include "zelopen.h"

#define ZELHOST_CRASH 1
#define ZELHOST_EXIT 2
#define ZELHOST_HANG 3
#define ZELHOST_NAN_WALL 4
#define ZELHOST_INF_LAST 5

namespace {
volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time, void*, void*,
                      zel_int*, void*, void*, void*, void*, void*, void*, void*) {
    (void)t;
    q[0] = 1.0f;
#if FAULT == ZELHOST_INF_LAST
    if (*time >= 40.0) t[0] = std::numeric_limits<zel_double>::infinity();
#endif
    if (*time < 20.0) return;
#if FAULT == ZELHOST_CRASH
    *nowhere = 1;
#elif FAULT == ZELHOST_EXIT
    std::exit(0);
#elif FAULT == ZELHOST_HANG
    while (forever) {
    }
#elif FAULT == ZELHOST_NAN_WALL
    t[1] = std::numeric_limits<zel_double>::quiet_NaN();
#endif
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
