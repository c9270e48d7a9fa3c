// A module that writes to standard output in every call, each way C and C++ code does:
// printf, puts, std::cout and fwrite, with a "\r\n" line end of its own in one line. It
// sets a load of 1 W on node position 1 so that its run has rows. Built with CHANGED, one
// word of one line differs from t = 20 s on.
#include <cstdio>
#include <iostream>

#include "zelopen.h"

extern "C" void USER1(void*, zel_double*, void*, zel_real* q, void*, void*, zel_double* time, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    std::printf("t = %g s\n", *time);
#if defined(CHANGED)
    std::puts(*time >= 20.0 ? "heater off" : "heater on");
#else
    std::puts("heater on");
#endif
    std::cout << "load 1 W" << '\n';
    std::fwrite("end\r\n", 1, 5, stdout);
    q[0] = 1.0f;
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {
    std::puts("USERF");
}
