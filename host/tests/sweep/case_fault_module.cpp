// A module whose USER1 fails in one case of a sweep and not in the others: node 1's
// temperature at the first call chooses. 101 degC: it crashes (writes through a null pointer)
// at t = 2 s; 102 degC: it never returns from t = 2 s on; anything else: it runs, leaving
// no load.
#include "zelopen.h"

namespace {
volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
int fault = -1;
}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real*, void*, void*, zel_double* time, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    if (fault < 0) fault = t[0] == 101.0 ? 1 : t[0] == 102.0 ? 2 : 0;
    if (*time < 2.0) return;
    if (fault == 1) *nowhere = 1;
    if (fault == 2)
        while (forever) {
        }
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
