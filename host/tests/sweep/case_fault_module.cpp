// A module whose USER1 fails in one case of a sweep and not in the others: node 1's
// temperature at the first call chooses. 101 degC: it crashes (writes through a null pointer)
// at t = 2 s; 102 degC: it never returns from t = 2 s on, having begun a line on standard
// error that it never ends; 103 degC: from t = 2 s on it
// waits until a file "release" is in the sweep's folder (two above the case's); anything
// else: it runs, leaving no load.
#include "zelopen.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
int fault = -1;
}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real*, void*, void*, zel_double* time, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    if (fault < 0) fault = t[0] == 101.0 ? 1 : t[0] == 102.0 ? 2 : t[0] == 103.0 ? 3 : 0;
    if (*time < 2.0) return;
    if (fault == 1) *nowhere = 1;
    if (fault == 2) {
        std::fputs("waiting for ever", stderr);
        std::fflush(stderr);
        while (forever) {
        }
    }
    if (fault == 3) {
        std::FILE* release = nullptr;
        while (!(release = std::fopen("../../release", "rb"))) {
#if defined(_WIN32)
            Sleep(10);
#else
            usleep(10000);
#endif
        }
        std::fclose(release);
        fault = 0;
    }
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
