/*
 * User1Function calls USER1. A module whose USER1 is a Fortran SUBROUTINE USER1 defines
 * user1_ instead, and the linker takes this member of an archive only then: it is the one
 * place that defines USER1 when the module's own code does not. A C or C++ USER1 leaves it
 * out, so exactly one USER1 is ever linked, on ELF and PE alike.
 */
#include "asm_function.h"

    .text
ZEL_ASM_JUMP_ENTRY(USER1, user1_)

ZEL_ASM_FILE_END
