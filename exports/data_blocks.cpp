#include <cstdint>
#include <cstring>

#include "export.h"
#include "zelopen.h"

// Zero at load. Aligned generously: the host's layout may put doubles anywhere in them,
// the copies run faster on aligned storage, and gfortran asks up to 32 bytes for a COMMON
// block (the linker warns about a definition aligned less than the Fortran code asks).
extern "C" {
alignas(64) unsigned char GRAV[36];
alignas(64) unsigned char MAXNOQ[12];
alignas(64) unsigned char IRUN[40004];
alignas(64) unsigned char PARAMS[800000];
alignas(64) zel_real PRTFLG;
alignas(64) zel_real TDMAX;
}

// Fortran code names a COMMON block in lower case with an underscore appended (COMMON /GRAV/
// is grav_): the library's block answers to that name too, so that a Fortran user subroutine
// shares it rather than getting a block of its own.
#define ZEL_FORTRAN_COMMON(BLOCK, block) \
    extern "C" decltype(BLOCK) block##_ __attribute__((alias(#BLOCK)));

// A large block passed by value arrives as the address of its image on Windows x64; the
// parameter is that address on every target, so Linux behaves the same.
#define ZEL_LARGE_BLOCK(BLOCK, block)                                                 \
    ZEL_FORTRAN_COMMON(BLOCK, block)                                                  \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, BLOCK, sizeof BLOCK); } \
    ZEL_EXPORT void InitData_##BLOCK(const void* image) { std::memcpy(BLOCK, image, sizeof BLOCK); }

// A four-byte block by value travels in the low half of the first integer register: taken
// as an integer, its bits are moved untouched (negative zero, infinities, NaN payloads),
// never through a floating-point register.
#define ZEL_REAL_BLOCK(BLOCK, block)                                                           \
    ZEL_FORTRAN_COMMON(BLOCK, block)                                                           \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, &BLOCK, sizeof BLOCK); }   \
    ZEL_EXPORT void InitData_##BLOCK(std::uint32_t bits) { std::memcpy(&BLOCK, &bits, sizeof BLOCK); }

ZEL_LARGE_BLOCK(GRAV, grav)
ZEL_LARGE_BLOCK(MAXNOQ, maxnoq)
ZEL_LARGE_BLOCK(IRUN, irun)
ZEL_LARGE_BLOCK(PARAMS, params)
ZEL_REAL_BLOCK(PRTFLG, prtflg)
ZEL_REAL_BLOCK(TDMAX, tdmax)

static_assert(sizeof(zel_real) == 4, "a REAL block is four bytes");
