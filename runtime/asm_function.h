/*
 * Symbol and section directives for functions written in assembly, so that one source
 * serves PE/COFF (Windows x64) and ELF (x86_64 System V). Symbols carry no decoration on
 * either target. On ELF every such function is hidden: only the module's exports may be
 * seen from outside, and a user-callable routine must never be interposed by a symbol of
 * the same name in the host program.
 *
 * A thunk written with these never moves the stack pointer, so it needs no unwind data.
 */
#ifndef ZEL_ASM_FUNCTION_H
#define ZEL_ASM_FUNCTION_H

#if defined(_WIN32)
#define ZEL_ASM_ENTRY(name) .globl name; .def name; .scl 2; .type 32; .endef; name:
#define ZEL_ASM_END(name)
#define ZEL_ASM_HIDDEN_DATA(name)
#define ZEL_ASM_FILE_END
#else
#define ZEL_ASM_ENTRY(name) .globl name; .hidden name; .type name, @function; name:
#define ZEL_ASM_END(name) .size name, . - name
#define ZEL_ASM_HIDDEN_DATA(name) .hidden name
#define ZEL_ASM_FILE_END .section .note.GNU-stack, "", @progbits
#endif

/* A routine under a second name: a jump that hands on every register and the stack exactly as
   the caller set them, so it suits any argument list and any kind of result. */
#define ZEL_ASM_JUMP_ENTRY(name, target) \
    .p2align 4; ZEL_ASM_ENTRY(name) jmp target; ZEL_ASM_END(name)

#endif
