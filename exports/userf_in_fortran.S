/* As user1_in_fortran.S, for UserfFunction: USER1 and USERF may be written in different
   languages, so each has an archive member of its own. */
#include "asm_function.h"

    .text
ZEL_ASM_JUMP_ENTRY(USERF, userf_)

ZEL_ASM_FILE_END
