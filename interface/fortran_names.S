/*
 * gfortran calls an external procedure by its name in lower case with one underscore
 * appended: CALL GENERIC reaches generic_, X = NAMEEXP(I) reaches nameexp_. The user-callable
 * routines that have an algorithm of their own are written in C++ under the host's upper-case
 * names, so each also answers to its Fortran name through a jump that leaves every register
 * and the stack as the caller set them. (A pass-through routine carries its Fortran name as a
 * label of its own forwarder, in plain_forwarders.S.)
 */
#include "asm_function.h"

/* The user-callable routine of the table's LONGNAME_DLL is LONGNAME, which takes the names as
   character strings: these two make the table's entry expand to it. */
#define LONGNAME_DLL LONGNAME
#define longname_dll longname

#define ZEL_FORTRAN_PASS(NAME, name)
#define ZEL_FORTRAN_OWN(NAME, name) ZEL_ASM_JUMP_ENTRY(name##_, NAME)
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) ZEL_FORTRAN_##callable(NAME, name)

    .text
#include "service_table.def"
#undef ZEL_SERVICE

/* The packing routine has no slot of its own. */
ZEL_ASM_JUMP_ENTRY(charreal_, CHARREAL)

ZEL_ASM_FILE_END
