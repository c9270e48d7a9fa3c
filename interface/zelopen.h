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
#define ZEL_ANY_ARGUMENTS
#define ZEL_FIXED_LENGTH(length)
#endif

#define ZEL_RESULT_REAL zel_real
#define ZEL_RESULT_INTEGER zel_int
#define ZEL_RESULT_SUBROUTINE void

/* Routines that hand their caller's whole argument list, lengths included, to the host: the
   host alone knows their arguments, so any list compiles. The pass-through routines named
   here are declared with their arguments further down instead.
   ZEL_IS_TYPED(NAME) is 1 for a name listed here, whose ZEL_TYPED_ entry expands to two
   arguments and so moves the 1 into second place, and 0 for any other. */
#define ZEL_TYPED_GENERICINDEX ~, 1
#define ZEL_TYPED_NAMAR ~, 1
#define ZEL_SECOND(first, second, ...) second
#define ZEL_IS_TYPED_(...) ZEL_SECOND(__VA_ARGS__, 0, ~)
#define ZEL_IS_TYPED(NAME) ZEL_IS_TYPED_(ZEL_TYPED_##NAME)
#define ZEL_JOIN_(a, b) a##b
#define ZEL_JOIN(a, b) ZEL_JOIN_(a, b)
#define ZEL_DECLARE_PASS_THROUGH_0(NAME, kind) ZEL_INTERNAL ZEL_RESULT_##kind NAME(ZEL_ANY_ARGUMENTS);
#define ZEL_DECLARE_PASS_THROUGH_1(NAME, kind)
#define ZEL_DECLARE_PASS_THROUGH(NAME, kind) ZEL_JOIN(ZEL_DECLARE_PASS_THROUGH_, ZEL_IS_TYPED(NAME))(NAME, kind)
#define ZEL_DECLARE_ADAPTS(NAME, kind)
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) ZEL_DECLARE_##callable(NAME, kind)
#include "service_table.def"
#undef ZEL_SERVICE
#undef ZEL_DECLARE_PASS_THROUGH
#undef ZEL_DECLARE_PASS_THROUGH_0
#undef ZEL_DECLARE_PASS_THROUGH_1
#undef ZEL_DECLARE_ADAPTS
#undef ZEL_JOIN
#undef ZEL_JOIN_
#undef ZEL_IS_TYPED
#undef ZEL_IS_TYPED_
#undef ZEL_SECOND
#undef ZEL_TYPED_GENERICINDEX
#undef ZEL_TYPED_NAMAR

/* GENERICINDEX as the heater control calls it: with 0, 0 and a count, it writes the number
   of generic entities into the count; with a sequence number from 1, the entity's
   identifier into the second argument. */
ZEL_INTERNAL void GENERICINDEX(const zel_int* sequence, zel_int* identifier, zel_int* third);

/* NAMAR: the positions, counted from 1, of the nodes of a group, and their number. The
   list has no capacity argument: give it room for the largest group. */
ZEL_INTERNAL void NAMAR(const char* group, zel_int* positions, zel_int* count, zel_len group_length);

/* Routines that tell the host fixed lengths. GENERIC and USER_TINTERPINIT read the lengths
   their callers pass: a variable shorter than the host is told reaches the host as a
   blank-padded scratch of the host's length, assigned back to the variable afterwards
   (GENERIC) or only read (USER_TINTERPINIT). In C++ their lengths may be left out where the
   variables are character arrays (see the end of this file). DESCRIP, READPROP2 and
   WREAD78_DLL cannot tell which arguments are the character ones and pass every argument on
   as it is: their callers' character variables must be at least as long as the lengths they
   tell the host (DESCRIP 40, 8, 8, 7, 7, 7; READPROP2 1, 1, 1, 1; WREAD78_DLL 3), which in
   C++ may be left out. */
ZEL_INTERNAL void DESCRIP(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                          void* a8, void* a9, void* a10, void* a11,
                          zel_len l1 ZEL_FIXED_LENGTH(40), zel_len l2 ZEL_FIXED_LENGTH(8),
                          zel_len l3 ZEL_FIXED_LENGTH(8), zel_len l4 ZEL_FIXED_LENGTH(7),
                          zel_len l5 ZEL_FIXED_LENGTH(7), zel_len l6 ZEL_FIXED_LENGTH(7));
ZEL_INTERNAL void READPROP2(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
                            void* a8, zel_len l1 ZEL_FIXED_LENGTH(1), zel_len l2 ZEL_FIXED_LENGTH(1),
                            zel_len l3 ZEL_FIXED_LENGTH(1), zel_len l4 ZEL_FIXED_LENGTH(1));
/* Description and second text of 80 characters, heater and sensor group names of 7. */
ZEL_INTERNAL void GENERIC(zel_int* igen, char* desc, char* text2, char* hgrp, char* sgrp,
                          zel_real* rvals, zel_int* ivals, zel_int* n,
                          zel_len desc_length, zel_len text2_length, zel_len hgrp_length,
                          zel_len sgrp_length);
ZEL_INTERNAL void WREAD78_DLL(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6,
                              void* a7, void* a8, void* a9, zel_len l1 ZEL_FIXED_LENGTH(3));
ZEL_INTERNAL void USER_TINTERPINIT(char* name, zel_len name_length);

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

/* In C++, GENERIC and USER_TINTERPINIT called with character arrays: their lengths are the
   arrays' own. */
template <unsigned long long desc_length, unsigned long long text2_length, unsigned long long hgrp_length,
          unsigned long long sgrp_length>
inline void GENERIC(zel_int* igen, char (&desc)[desc_length], char (&text2)[text2_length],
                    char (&hgrp)[hgrp_length], char (&sgrp)[sgrp_length], zel_real* rvals, zel_int* ivals,
                    zel_int* n) {
    GENERIC(igen, desc, text2, hgrp, sgrp, rvals, ivals, n, zel_len(desc_length), zel_len(text2_length),
            zel_len(hgrp_length), zel_len(sgrp_length));
}
template <unsigned long long name_length>
inline void USER_TINTERPINIT(char (&name)[name_length]) {
    USER_TINTERPINIT(name, zel_len(name_length));
}
#endif

#endif
