/* User subroutines in C, built as C17 and as C23: every kind of declaration in zelopen.h
   takes the calls that user code makes, under either standard. C23 reads an empty
   parameter list as "no arguments", which compilers before it read as "any"; the build
   refuses declarations that are not prototypes (-Werror=strict-prototypes), so that a
   compiler of either age shows what a C23 one would refuse. */
#include "zelopen.h"

void USER1(void* a1, double* t, void* a3, float* q, void* a5, void* a6, double* time, void* a8,
           void* a9, int32_t* iflag, void* a11, void* a12, void* a13, void* a14, void* a15, void* a16,
           void* a17) {
    zel_int zero = 0, count = 0, list[8], n = 0;
    zel_real reals[104];
    zel_int integers[104];
    char desc[80], text2[80], hgrp[7], sgrp[7], name[7];
    (void)a1, (void)t, (void)a3, (void)a5, (void)a6, (void)time, (void)a8, (void)a9;
    (void)a11, (void)a12, (void)a13, (void)a14, (void)a15, (void)a16, (void)a17;
    if (*iflag != 1) return;
    /* Routines whose arguments the table types. */
    GENERICINDEX(&zero, &zero, &count);
    if (count > 0) {
        GENERIC(&count, desc, text2, hgrp, sgrp, reals, integers, &n, (zel_len)80, (zel_len)80, (zel_len)7, (zel_len)7);
        NAMAR(hgrp, list, &n, (zel_len)7);
    }
    NAMEEXP(name, (zel_len)7, &zero);
    USER_TINTERPINIT(name, (zel_len)7);
    /* Routines whose arguments are the host's business: any list. */
    (void)ARRAYINTERP(&zero, reals);
    ADDCOND(&zero, &zero, name, (zel_len)7);
    (void)NOCOND(&zero);
    PELTIER(&zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, (zel_len)1, (zel_len)1);
    q[0] = q[0] + 0.0f;
}

void USERF(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8, void* a9,
           void* a10, void* a11, void* a12, void* a13, void* a14, void* a15, void* a16, void* a17,
           void* a18) {
    (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9;
    (void)a10, (void)a11, (void)a12, (void)a13, (void)a14, (void)a15, (void)a16, (void)a17, (void)a18;
}
