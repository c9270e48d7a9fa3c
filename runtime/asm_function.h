/*
 * Symbol and section directives for functions written in assembly, so that one source
 * serves PE/COFF (Windows x64) and ELF (x86_64 System V). Symbols carry no decoration on
 * either target. On ELF every such function is hidden: only the module's exports may be
 * seen from outside, and a user-callable routine must never be interposed by a symbol of
 * the same name in the host program.
 *
 * Unwind information: every function here leaves the stack pointer where its caller put it,
 * so at each of its instructions the return address is at (%rsp) and the caller's frame is
 * the one above. On ELF the frame description that .cfi_startproc opens says exactly that
 * (CFA = %rsp + 8, return address at CFA - 8), so a debugger, a profiler or an unwinder
 * stopped inside a thunk finds its caller. On Windows x64 a function without unwind data is
 * taken as such a leaf, which is what these are.
 */
#ifndef ZEL_ASM_FUNCTION_H
#define ZEL_ASM_FUNCTION_H

#if defined(_WIN32)
#define ZEL_ASM_ENTRY(name) .globl name; .def name; .scl 2; .type 32; .endef; name:
#define ZEL_ASM_END(name)
#define ZEL_ASM_UNWIND_BEGIN
#define ZEL_ASM_UNWIND_END
#define ZEL_ASM_HIDDEN_DATA(name)
#define ZEL_ASM_FILE_END
#else
#define ZEL_ASM_ENTRY(name) .globl name; .hidden name; .type name, @function; name:
#define ZEL_ASM_END(name) .size name, . - name
#define ZEL_ASM_UNWIND_BEGIN .cfi_startproc
#define ZEL_ASM_UNWIND_END .cfi_endproc
#define ZEL_ASM_HIDDEN_DATA(name) .hidden name
#define ZEL_ASM_FILE_END .section .note.GNU-stack, "", @progbits
#endif

/* One function under one name, with its frame description: the body goes between the two. */
#define ZEL_ASM_FUNCTION_BEGIN(name) ZEL_ASM_ENTRY(name) ZEL_ASM_UNWIND_BEGIN;
#define ZEL_ASM_FUNCTION_END(name) ZEL_ASM_UNWIND_END; ZEL_ASM_END(name)

/* A routine under a second name: a jump that hands on every register and the stack exactly as
   the caller set them, so it suits any argument list and any kind of result. */
#define ZEL_ASM_JUMP_ENTRY(name, target) \
    .p2align 4; ZEL_ASM_FUNCTION_BEGIN(name) jmp target; ZEL_ASM_FUNCTION_END(name)

#endif
