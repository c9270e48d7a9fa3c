#include <cstdint>
#include <cstring>

#include "export.h"
#include "zelopen.h"

// Zero at load. Aligned generously: the host's layout may put doubles anywhere in them,
// and the copies run faster on aligned storage.
extern "C" {
alignas(64) unsigned char GRAV[36];
alignas(64) unsigned char MAXNOQ[12];
alignas(64) unsigned char IRUN[40004];
alignas(64) unsigned char PARAMS[800000];
zel_real PRTFLG;
zel_real TDMAX;
}

// A large block passed by value arrives as the address of its image on Windows x64; the
// parameter is that address on every target, so Linux behaves the same.
#define ZEL_LARGE_BLOCK(BLOCK)                                                        \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, BLOCK, sizeof BLOCK); } \
    ZEL_EXPORT void InitData_##BLOCK(const void* image) { std::memcpy(BLOCK, image, sizeof BLOCK); }

// A four-byte block by value travels in the low half of the first integer register: taken
// as an integer, its bits are moved untouched (negative zero, infinities, NaN payloads),
// never through a floating-point register.
#define ZEL_REAL_BLOCK(BLOCK)                                                                  \
    ZEL_EXPORT void GetData_##BLOCK(void* area) { std::memcpy(area, &BLOCK, sizeof BLOCK); }   \
    ZEL_EXPORT void InitData_##BLOCK(std::uint32_t bits) { std::memcpy(&BLOCK, &bits, sizeof BLOCK); }

ZEL_LARGE_BLOCK(GRAV)
ZEL_LARGE_BLOCK(MAXNOQ)
ZEL_LARGE_BLOCK(IRUN)
ZEL_LARGE_BLOCK(PARAMS)
ZEL_REAL_BLOCK(PRTFLG)
ZEL_REAL_BLOCK(TDMAX)

static_assert(sizeof(zel_real) == 4, "a REAL block is four bytes");
