// The data blocks of a checked module: each block's storage ends where a page begins that
// nothing may read or write, so that the first access past a block's end faults at the
// instruction that made it, which the checked calls (checked_calls.cpp) report with the
// block's name and the source line. (AddressSanitizer's red zones would do the same on Linux,
// but it writes the source folder into the object for each guarded global, which a package
// must not carry, and Windows has no sanitizer's run time at all: one way for both.) The
// block starts 64 bytes aligned, as the plain one does (gfortran may take that for granted
// of a COMMON block), so a block whose size is no multiple of 64 leaves a gap of at most 63
// bytes before its guard page: that gap holds a known pattern, checked after each call. The
// host sees the same names, sizes and contents as in the plain module.
//
// Included by exports/data_blocks.cpp in place of its plain definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace zel_guard {

constexpr std::size_t page = 4096;
constexpr std::size_t aligned(std::size_t size) { return (size + 63) / 64 * 64; }
// Zeros before the block, so that the block and its gap end at a page's end.
constexpr std::size_t lead(std::size_t size) { return (aligned(size) + page - 1) / page * page - aligned(size); }
constexpr std::size_t storage(std::size_t size) { return lead(size) + aligned(size) + page; }
constexpr unsigned char gap_pattern = 0xA5;

}  // namespace zel_guard

// The storage, page-aligned; the block's own name (and its Fortran COMMON name) is set to
// the place within it by the assembler, which alone can give a symbol an address inside
// another object. In ELF the names get the block's type and size, which the linker checks a
// Fortran COMMON against, and stay inside the module, as the plain ones do.
#if defined(_WIN32)
#define ZEL_GUARDED_SYMBOL(SYMBOL, NAME) ".globl " SYMBOL "\n\t.set " SYMBOL ", zel_guarded_" #NAME " + %c0\n\t"
#else
#define ZEL_GUARDED_SYMBOL(SYMBOL, NAME)                                                           \
    ".globl " SYMBOL "\n\t.hidden " SYMBOL "\n\t.type " SYMBOL ", @object\n\t.size " SYMBOL ", %c1\n\t" \
    ".set " SYMBOL ", zel_guarded_" #NAME " + %c0\n\t"
#endif
#define ZEL_DATA_BLOCK(NAME, name, size, passing)                                                \
    extern "C" alignas(4096) unsigned char zel_guarded_##NAME[zel_guard::storage(size)];           \
    alignas(4096) unsigned char zel_guarded_##NAME[zel_guard::storage(size)];                      \
    __attribute__((used)) static void zel_place_##NAME() {                                          \
        asm(ZEL_GUARDED_SYMBOL(#NAME, NAME) ZEL_GUARDED_SYMBOL(#name "_", NAME)                     \
            :                                                                                      \
            : "i"(zel_guard::lead(size)), "i"(size));                                             \
    }
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK

#define ZEL_FORTRAN_COMMON(BLOCK, block)

namespace zel_guard {

struct Block {
    const char* name;
    unsigned char* start;
    std::size_t size;
};

const Block blocks[] = {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) {#NAME, zel_guarded_##NAME + lead(size), size},
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};

// At load: the gaps filled, the guard pages closed. A page that cannot be closed leaves its
// block unguarded, as the plain module's blocks are; the run goes on.
struct Guards {
    Guards() {
        for (const Block& block : blocks) {
            std::memset(block.start + block.size, gap_pattern, aligned(block.size) - block.size);
#if defined(_WIN32)
            DWORD previous = 0;
            VirtualProtect(block.start + aligned(block.size), page, PAGE_NOACCESS, &previous);
#else
            mprotect(block.start + aligned(block.size), page, PROT_NONE);
#endif
        }
    }
    // Opened again when the module goes: a leak checker at the process's exit reads every
    // writable page of a loaded module, and the guards then have nothing left to guard.
    ~Guards() {
        for (const Block& block : blocks) {
#if defined(_WIN32)
            DWORD previous = 0;
            VirtualProtect(block.start + aligned(block.size), page, PAGE_READWRITE, &previous);
#else
            mprotect(block.start + aligned(block.size), page, PROT_READ | PROT_WRITE);
#endif
        }
    }
};
const Guards guards;

}  // namespace zel_guard

extern "C" {

// The block whose guard page holds the address, or null: for the report of a fault.
const char* zel_block_guarded_at(std::uintptr_t address) {
    for (const zel_guard::Block& block : zel_guard::blocks) {
        const auto guard = reinterpret_cast<std::uintptr_t>(block.start + zel_guard::aligned(block.size));
        if (address >= guard && address < guard + zel_guard::page) return block.name;
    }
    return nullptr;
}

// The first block whose gap was written since load, or null; the gap is set back, so that one
// overrun is reported once.
const char* zel_block_overrun() {
    for (const zel_guard::Block& block : zel_guard::blocks) {
        unsigned char* gap = block.start + block.size;
        const std::size_t length = zel_guard::aligned(block.size) - block.size;
        for (std::size_t i = 0; i < length; ++i) {
            if (gap[i] != zel_guard::gap_pattern) {
                std::memset(gap, zel_guard::gap_pattern, length);
                return block.name;
            }
        }
    }
    return nullptr;
}
}
