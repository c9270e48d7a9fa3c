/*
 * User1Function calls USER1. A module whose USER1 is a Fortran SUBROUTINE USER1 defines
 * user1_ instead, and the linker takes this member of an archive only then: it is the one
 * place that defines USER1 when the module's own code does not. A C or C++ USER1 leaves it
 * out, so exactly one USER1 is ever linked, on ELF and PE alike.
 */
#include "asm_function.h"

    .text
/* A mark for the link-time check of zelopen_add_module: when it is linked, user1_ must be too. */
    .globl zel_user1_in_fortran
ZEL_ASM_HIDDEN_DATA(zel_user1_in_fortran)
zel_user1_in_fortran:
ZEL_ASM_JUMP_ENTRY(USER1, user1_)

ZEL_ASM_FILE_END
