/*
 * zelopen: what a user subroutine compiled into the module can call, in the host's calling
 * convention. Every explicit argument is an address; each CHARACTER argument adds its
 * length, as a zel_len passed by value, after all explicit arguments. So C or C++ user code
 * calls the services exactly as Fortran code would:
 *
 *     char desc[80], text2[80], hgrp[7], sgrp[7];
 *     GENERIC(&igen, desc, text2, hgrp, sgrp, rvals, ivals, &n, (zel_len)80, (zel_len)80, (zel_len)7, (zel_len)7);
 *
 * The routines whose arguments the library knows are declared with them, so a call with
 * a wrong list does not compile; in C++ the lengths that a routine fixes may be left out.
 * The others take any argument list (they are declared with "..."): write each length there
 * as a zel_len, since a plain int reaches the host as a word whose upper half is undefined.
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
/* A hidden length that the routine fixes: C++ callers may leave it out. */
#define ZEL_FIXED_LENGTH(length) = length
extern "C" {
#else
/* A routine whose arguments are the host's business takes any list. C23 reads an empty
   parameter list as "no arguments" and accepts a list of nothing but "...", which earlier
   standards refuse; a named first parameter and "..." is a prototype for both, so a call
   with arguments compiles in C17 and in C23 alike (the first argument is an address, as
   every explicit argument is). */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L
#define ZEL_ANY_ARGUMENTS ...
#else
#define ZEL_ANY_ARGUMENTS const void* first_argument, ...
#endif
#define ZEL_FIXED_LENGTH(length)
#endif

/* The service routines, declared from the service routine table (service_table.def). Those
   whose arguments the table types are declared with them, so a call with a wrong list does
   not compile, and in C++ the lengths that a routine fixes may be left out. GENERIC and
   USER_TINTERPINIT read the lengths their callers pass: a variable shorter than the host is
   told reaches the host as a blank-padded scratch of the host's length, assigned back to the
   variable afterwards (GENERIC) or only read (USER_TINTERPINIT); in C++ they may be called
   with character arrays, whose lengths are their own. DESCRIP, READPROP2 and WREAD78_DLL
   cannot tell which arguments are the character ones and pass every argument on as it is:
   their callers' character variables must be at least as long as the lengths they tell the
   host (DESCRIP 40, 8, 8, 7, 7, 7; READPROP2 1, 1, 1, 1; WREAD78_DLL 3). NAMEEXP is a
   CHARACTER*7 function: the result's address and length come first, and it writes the
   host's 7 characters, or as many as a shorter result holds. TUNITS writes one line before
   and one after the call, and hands the host six arguments. */
#include "zelopen_services.h"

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

#undef ZEL_FIXED_LENGTH

/* The library's copies of the host's shared data blocks, which the host moves in and out
   with InitData_<block> and GetData_<block>. User subroutines read and change them here:
   a byte image of its size, or one REAL. */
#define ZEL_BLOCK_TYPE_BY_ADDRESS(NAME, size) unsigned char NAME[size]
#define ZEL_BLOCK_TYPE_IN_REGISTER(NAME, size) zel_real NAME
#define ZEL_DATA_BLOCK(NAME, name, size, passing) ZEL_INTERNAL extern ZEL_BLOCK_TYPE_##passing(NAME, size);
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK

/* The user subroutines that the host's calls reach; the module's user code defines them,
   with exactly these parameters (zelopen_entries.h; in C++ inside extern "C"), or in Fortran
   as SUBROUTINE USER1 and SUBROUTINE USERF. */
ZEL_INTERNAL zel_user1_subroutine USER1;
ZEL_INTERNAL zel_userf_subroutine USERF;

#ifdef __cplusplus
}
#endif

#endif
