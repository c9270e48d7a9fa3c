/*
 * zelopen: what a user subroutine compiled into the module can call, in the host's calling
 * convention. Every explicit argument is an address; each CHARACTER argument adds its
 * length, as a zel_len passed by value, after all explicit arguments. So C or C++ user code
 * calls the services exactly as Fortran code would:
 *
 *     char desc[80], text2[80], hgrp[7], sgrp[7];
 *     GENERIC(&igen, desc, text2, hgrp, sgrp, rvals, ivals, &n, (zel_len)80, (zel_len)80, (zel_len)7, (zel_len)7);
 *
 * Write each length as a zel_len: most routines take any argument list (they are declared
 * with "..."), and a plain int there reaches the host as a word whose upper half is undefined.
 *
 * The routines are linked into the module and never exported from it. A routine whose host
 * service is not bound does nothing and yields zero.
 */
#ifndef ZELOPEN_H
#define ZELOPEN_H

#include <stdint.h>

typedef int32_t zel_int;  /* INTEGER */
typedef float zel_real;   /* REAL */
typedef double zel_double;/* DOUBLE PRECISION */
typedef int64_t zel_len;  /* hidden length of a CHARACTER argument */

#include "zelopen_entries.h"

#if defined(_WIN32)
#define ZEL_INTERNAL
#else
#define ZEL_INTERNAL __attribute__((visibility("hidden")))
#endif

#ifdef __cplusplus
#define ZEL_ANY_ARGUMENTS ...
extern "C" {
#else
#define ZEL_ANY_ARGUMENTS
#endif

#define ZEL_RESULT_REAL zel_real
#define ZEL_RESULT_INTEGER zel_int
#define ZEL_RESULT_SUBROUTINE void

/* Routines that hand their caller's whole argument list, lengths included, to the host. */
#define ZEL_DECLARE_PASS_THROUGH(NAME, kind) ZEL_INTERNAL ZEL_RESULT_##kind NAME(ZEL_ANY_ARGUMENTS);
#define ZEL_DECLARE_ADAPTS(NAME, kind)
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) ZEL_DECLARE_##callable(NAME, kind)
#include "service_table.def"
#undef ZEL_SERVICE
#undef ZEL_DECLARE_PASS_THROUGH
#undef ZEL_DECLARE_ADAPTS

/* Routines that tell the host fixed lengths. GENERIC and USER_TINTERPINIT read the lengths
   their callers pass (pass all of them): a variable shorter than the host is told reaches
   the host as a blank-padded scratch of the host's length, assigned back to the variable
   afterwards (GENERIC) or only read (USER_TINTERPINIT). DESCRIP, READPROP2 and WREAD78_DLL
   cannot tell which arguments are the character ones and pass every argument on as it is:
   their callers' character variables must be at least as long as the lengths they tell the
   host (DESCRIP 40, 8, 8, 7, 7, 7; READPROP2 1, 1, 1, 1; WREAD78_DLL 3). */
ZEL_INTERNAL void DESCRIP(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                          void* a8, void* a9, void* a10, void* a11, ...);
ZEL_INTERNAL void READPROP2(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                            void* a8, ...);
ZEL_INTERNAL void GENERIC(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                          zel_real* rvals, zel_int* ivals, zel_int* n, ...);
ZEL_INTERNAL void WREAD78_DLL(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                              void* a7, void* a8, void* a9, ...);
ZEL_INTERNAL void USER_TINTERPINIT(char* name, ...);

/* CHARACTER*7 function: the result's address and length come first. Writes the host's 7
   characters, or as many as a shorter result holds. */
ZEL_INTERNAL void NAMEEXP(char* result, zel_len result_length, void* argument);

/* Traced: writes one line before and one after the call, and hands the host six arguments. */
ZEL_INTERNAL void TUNITS(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);

/* Packs a string into REALs, four characters to an element in memory order ("CHARTOREAL"),
   with a screened copy in which elements of magnitude below 1.0 are +0.0; or copies the
   packed bytes back into the string ("REALTOCHAR"). Any other mode does nothing. A last,
   partial element is filled up with blanks. */
ZEL_INTERNAL void CHARREAL(char* string, zel_real* packed, zel_real* screened, const char* mode,
                           zel_len string_length, zel_len mode_length);

/* The host's long-name lookup with names as strings: mode 2 or 3 after the call brings the
   short name back, mode 1 or 3 the long one (with argument 4 its length). */
ZEL_INTERNAL void LONGNAME(char* short_name, char* long_name, void* argument, zel_int* long_length,
                           zel_int* mode, zel_len short_name_length, zel_len long_name_length);

/* The library's copies of the host's shared data blocks, which the host moves in and out
   with InitData_<block> and GetData_<block>. User subroutines read and change them here:
   a byte image of its size, or one REAL. */
#define ZEL_BLOCK_TYPE_BY_ADDRESS(NAME, size) unsigned char NAME[size]
#define ZEL_BLOCK_TYPE_IN_REGISTER(NAME, size) zel_real NAME
#define ZEL_DATA_BLOCK(NAME, name, size, passing) ZEL_INTERNAL extern ZEL_BLOCK_TYPE_##passing(NAME, size);
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK

/* The user subroutines that the host's calls reach; the module's user code defines them. */
ZEL_INTERNAL zel_user1_subroutine USER1;
ZEL_INTERNAL zel_userf_subroutine USERF;

#ifdef __cplusplus
}
#endif

#endif
