/*
 * GENERIC as nearly every caller makes it: with exactly the lengths that the host is told
 * (80, 80, 7, 7), its argument list is already the host's, so it goes on to the forwarder
 * untouched. Any other lengths take the general routine in generic.cpp, which tells the
 * host these four in a call of its own and hands it scratch copies of variables that are
 * too short.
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
    jne zel_generic_general
    cmpq $80, ZEL_STACK_ARGUMENT(10)
    jne zel_generic_general
    cmpq $7, ZEL_STACK_ARGUMENT(11)
    jne zel_generic_general
    cmpq $7, ZEL_STACK_ARGUMENT(12)
    jne zel_generic_general
    jmp GENERICC
ZEL_ASM_FUNCTION_END(GENERIC)

ZEL_ASM_FILE_END
