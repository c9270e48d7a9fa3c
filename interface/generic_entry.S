/*
 * GENERIC as nearly every caller makes it: with exactly the lengths that the host is told
 * (80, 80, 7, 7), its argument list is already the host's, so it goes on to the forwarder
 * untouched. Other lengths take one of the two routines in generic.cpp, which tell the host
 * these four in a call of their own: one hands on the caller's variables, the other scratch
 * copies of those that are too short.
 */
#include "asm_function.h"

/* The address, on entry, of the stack argument in position n (n > 6 on System V, n > 4
   on Windows x64). */
#if defined(_WIN32)
#define ZEL_STACK_ARGUMENT(n) (8 * (n))(%rsp)
#else
#define ZEL_STACK_ARGUMENT(n) (8 * ((n) - 6))(%rsp)
#endif

    .text
    .p2align 4
ZEL_ASM_FUNCTION_BEGIN(GENERIC)
    cmpq $80, ZEL_STACK_ARGUMENT(9)
    jne 1f
    cmpq $80, ZEL_STACK_ARGUMENT(10)
    jne 1f
    cmpq $7, ZEL_STACK_ARGUMENT(11)
    jne 1f
    cmpq $7, ZEL_STACK_ARGUMENT(12)
    jne 1f
    jmp GENERICC
    /* Other lengths: variables at least as long as the host is told are handed on as they
       are, in a call with the host's lengths; a shorter one needs a scratch. */
1:  cmpq $80, ZEL_STACK_ARGUMENT(9)
    jl zel_generic_with_scratch
    cmpq $80, ZEL_STACK_ARGUMENT(10)
    jl zel_generic_with_scratch
    cmpq $7, ZEL_STACK_ARGUMENT(11)
    jl zel_generic_with_scratch
    cmpq $7, ZEL_STACK_ARGUMENT(12)
    jl zel_generic_with_scratch
    jmp zel_generic_with_host_lengths
ZEL_ASM_FUNCTION_END(GENERIC)

ZEL_ASM_FILE_END
