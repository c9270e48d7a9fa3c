#include <cstdint>
#include <cstring>

#include "export.h"
#include "zelopen.h"

// Zero at load. Aligned generously: the host's layout may put doubles anywhere in them,
// the copies run faster on aligned storage, and gfortran asks up to 32 bytes for a COMMON
// block (the linker warns about a definition aligned less than the Fortran code asks).
// A checked module's copy lays them out otherwise (guarded_blocks.h), with its own Fortran names.
#if defined(ZEL_GUARDED_BLOCKS)
#include "guarded_blocks.h"
#else
extern "C" {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) alignas(64) ZEL_BLOCK_TYPE_##passing(NAME, size);
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
}

// Fortran code names a COMMON block in lower case with an underscore appended (COMMON /GRAV/
// is grav_): the library's block answers to that name too, so that a Fortran user subroutine
// shares it rather than getting a block of its own.
#define ZEL_FORTRAN_COMMON(BLOCK, block) \
    extern "C" decltype(BLOCK) block##_ __attribute__((alias(#BLOCK)));
#endif

// A large block passed by value arrives as the address of its image on Windows x64; the
// parameter is that address on every target, so Linux behaves the same.
#define ZEL_BLOCK_BY_ADDRESS(BLOCK, block)                                            \
    ZEL_FORTRAN_COMMON(BLOCK, block)                                                  \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, BLOCK, sizeof BLOCK); } \
    ZEL_EXPORT void InitData_##BLOCK(const void* image) { std::memcpy(BLOCK, image, sizeof BLOCK); }

// A four-byte block by value travels in the low half of the first integer register: taken
// as an integer, its bits are moved untouched (negative zero, infinities, NaN payloads),
// never through a floating-point register.
#define ZEL_BLOCK_IN_REGISTER(BLOCK, block)                                                    \
    ZEL_FORTRAN_COMMON(BLOCK, block)                                                           \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, &BLOCK, sizeof BLOCK); }   \
    ZEL_EXPORT void InitData_##BLOCK(std::uint32_t bits) { std::memcpy(&BLOCK, &bits, sizeof BLOCK); }

#define ZEL_DATA_BLOCK(NAME, name, size, passing)                                  \
    ZEL_BLOCK_##passing(NAME, name)                                                \
    static_assert(sizeof NAME == size, #NAME " has the size the table gives");
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK

static_assert(sizeof(zel_real) == 4, "a REAL block is four bytes");
