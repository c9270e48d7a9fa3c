/*
 * Stands in for a host whose own arithmetic must not trap once a checked module returns:
 * it loads the module, sets a floating-point state of its own (rounding toward zero, the
 * inexact flag raised), calls User1Function with a call flag the module returns from at
 * once, and checks that its state came back as it was and that a division by zero still
 * gives an infinity.
 *   float_host <module>
 */
#include <stdint.h>
#include <stdio.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef void (*user1_entry)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                            void*, void*, void*, void*, void*, void*);

static uint32_t mxcsr(void) {
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

static uint16_t x87_control(void) {
    uint16_t value;
    __asm__ volatile("fnstcw %0" : "=m"(value));
    return value;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: float_host <module>\n");
        return 2;
    }
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(argv[1]);
    user1_entry user1 = module ? (user1_entry)(void*)GetProcAddress(module, "User1Function") : NULL;
#else
    void* module = dlopen(argv[1], RTLD_NOW);
    user1_entry user1 = module ? (user1_entry)dlsym(module, "User1Function") : NULL;
#endif
    if (user1 == NULL) {
        fprintf(stderr, "float_host: %s has no User1Function\n", argv[1]);
        return 1;
    }
    const uint32_t toward_zero = (mxcsr() & ~0x6000u) | 0x6000u;
    __asm__ volatile("ldmxcsr %0" : : "m"(toward_zero));
    volatile double one = 1.0, three = 3.0, zero = 0.0;
    volatile double third = one / three;  /* raises the inexact flag */
    const uint32_t before = mxcsr();
    const uint16_t control_before = x87_control();

    double area[64] = {0}, temperatures[1] = {0}, time = 0.0;
    float loads[1] = {0};
    int call_flag = 0;
    user1(area, temperatures, area, loads, area, area, &time, area, area, &call_flag, area, area, area, area,
          area, area, area);

    if (mxcsr() != before || x87_control() != control_before) {
        fprintf(stderr, "float_host: the module left MXCSR %08x (was %08x), x87 control %04x (was %04x)\n",
                mxcsr(), before, x87_control(), control_before);
        return 1;
    }
    volatile double infinite = one / zero;
    printf("float_host: MXCSR %08x and x87 control %04x came back; 1/0 = %g, 1/3 = %.3f\n", before,
           control_before, infinite, third);
    return 0;
}
