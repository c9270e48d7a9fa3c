/*
 * The plain forwarders: one tail transfer per table entry. A thunk reads its slot once and
 * jumps to the host routine, so the host sees the caller's registers and stack exactly as
 * they were and returns straight to the caller, whatever the number of arguments and the
 * kind of result. R11 carries the address because no argument travels in it on either
 * target (RAX would lose AL, the vector-register count of a variadic caller on System V).
 *
 * An empty slot returns zero in both result registers, which is right for REAL, INTEGER
 * and subroutine entries alike.
 *
 * A pass-through user-callable routine has no work of its own, so it is a second entry
 * label on its forwarder's first instruction rather than a jump to it: the caller then
 * pays only the load, the test and the jump to the host. A pass-through routine whose
 * forwarder is written in C++ is a single jump to it.
 *
 * Fortran code calls the same routines under its compiler's external names, the name in
 * lower case with an underscore appended (CALL NAMAR reaches namar_), so a pass-through
 * routine carries that name as a third label.
 */
#include "asm_function.h"

#define ZEL_FORWARDER_BODY(NAME, name) \
    ZEL_ASM_UNWIND_BEGIN; \
    ZEL_ASM_HIDDEN_DATA(g##name##sym); \
    movq g##name##sym(%rip), %r11; \
    testq %r11, %r11; \
    jz zel_empty_slot; \
    jmp *%r11; \
    ZEL_ASM_UNWIND_END; \
    ZEL_ASM_END(NAME##C)

/* What each entry of the table gets, by its forwarder and callable columns. */
#define ZEL_THUNKS_TAIL_JUMP_PASS_THROUGH(NAME, name) \
    .p2align 4; ZEL_ASM_ENTRY(NAME) ZEL_ASM_ENTRY(name##_) ZEL_ASM_ENTRY(NAME##C) \
    ZEL_FORWARDER_BODY(NAME, name); ZEL_ASM_END(NAME); ZEL_ASM_END(name##_)
#define ZEL_THUNKS_TAIL_JUMP_ADAPTS(NAME, name) \
    .p2align 4; ZEL_ASM_ENTRY(NAME##C) ZEL_FORWARDER_BODY(NAME, name)
#define ZEL_THUNKS_FIXED_CALL_PASS_THROUGH(NAME, name) \
    .p2align 4; ZEL_ASM_ENTRY(NAME) ZEL_ASM_ENTRY(name##_) \
    ZEL_ASM_UNWIND_BEGIN; jmp NAME##C; ZEL_ASM_UNWIND_END; ZEL_ASM_END(NAME); ZEL_ASM_END(name##_)
#define ZEL_THUNKS_FIXED_CALL_ADAPTS(NAME, name)
/* A routine whose fixed lengths are all it adds is written in C++ like one that adapts more. */
#define ZEL_THUNKS_TAIL_JUMP_FIXED_LENGTHS ZEL_THUNKS_TAIL_JUMP_ADAPTS
#define ZEL_THUNKS_FIXED_CALL_FIXED_LENGTHS ZEL_THUNKS_FIXED_CALL_ADAPTS

    .text
    .p2align 4
ZEL_ASM_FUNCTION_BEGIN(zel_empty_slot)
    xorl %eax, %eax
    xorps %xmm0, %xmm0
    ret
ZEL_ASM_FUNCTION_END(zel_empty_slot)

#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) \
    ZEL_THUNKS_##forwarder##_##callable(NAME, name)
#include "service_table.def"
#undef ZEL_SERVICE

ZEL_ASM_FILE_END
