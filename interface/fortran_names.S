/*
 * gfortran calls an external procedure by its name in lower case with one underscore
 * appended: CALL GENERIC reaches generic_, X = NAMEEXP(I) reaches nameexp_. The user-callable
 * routines that adapt the call are written in C++ (or, for GENERIC's usual call, in
 * generic_entry.S) under the host's upper-case names, so each also answers to its Fortran
 * name through a jump that leaves every register and the stack as the caller set them.
 * These are the table's ADAPTS entries, the one for LONGNAME_DLL being LONGNAME, and the
 * packing routine, which has no slot. (A pass-through routine carries its Fortran name as a
 * label of its own forwarder, in plain_forwarders.S.)
 */
#include "asm_function.h"

    .text
ZEL_ASM_JUMP_ENTRY(descrip_, DESCRIP)
ZEL_ASM_JUMP_ENTRY(longname_, LONGNAME)
ZEL_ASM_JUMP_ENTRY(nameexp_, NAMEEXP)
ZEL_ASM_JUMP_ENTRY(readprop2_, READPROP2)
ZEL_ASM_JUMP_ENTRY(tunits_, TUNITS)
ZEL_ASM_JUMP_ENTRY(generic_, GENERIC)
ZEL_ASM_JUMP_ENTRY(wread78_dll_, WREAD78_DLL)
ZEL_ASM_JUMP_ENTRY(user_tinterpinit_, USER_TINTERPINIT)
ZEL_ASM_JUMP_ENTRY(charreal_, CHARREAL)

ZEL_ASM_FILE_END
