/* As user1_in_fortran.S, for UserfFunction: USER1 and USERF may be written in different
   languages, so each has an archive member of its own. */
#include "asm_function.h"

    .text
/* A mark for the link-time check of zelopen_add_module: when it is linked, userf_ must be too. */
    .globl zel_userf_in_fortran
ZEL_ASM_HIDDEN_DATA(zel_userf_in_fortran)
zel_userf_in_fortran:
ZEL_ASM_JUMP_ENTRY(USERF, userf_)

ZEL_ASM_FILE_END
