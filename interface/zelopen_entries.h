/*
 * The host's two calls into user code, as the host makes them and as the user subroutines
 * take them: User1Function hands USER1 its 17 arguments, UserfFunction hands USERF its 18,
 * unchanged and in order. Every argument is the address of one of the host's variables or
 * arrays; those that USER1 reads are typed: T (DOUBLE array), Q (REAL array), TIME (DOUBLE)
 * and IFLAG (INTEGER) in positions 2, 4, 7 and 10.
 */
#ifndef ZELOPEN_ENTRIES_H
#define ZELOPEN_ENTRIES_H

#include <stdint.h>

/* The exported entry points, as a host calls them. */
typedef void zel_user1_entry(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                             void*, void*, void*, void*, void*, void*, void*);
typedef void zel_userf_entry(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                             void*, void*, void*, void*, void*, void*, void*, void*);

/* The user subroutines they reach, which the module's user code defines. */
typedef void zel_user1_subroutine(void* a1, double* t, void* a3, float* q, void* a5, void* a6,
                                  double* time, void* a8, void* a9, int32_t* iflag, void* a11,
                                  void* a12, void* a13, void* a14, void* a15, void* a16,
                                  void* a17);
typedef zel_userf_entry zel_userf_subroutine;

#endif
