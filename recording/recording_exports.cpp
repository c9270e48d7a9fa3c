// The recording build's exports: the same names, arguments and effects as the plain ones,
// which each calls, with the trace written around them.
#include <cstdint>
#include <initializer_list>

#include "export.h"
#include "recorder.h"
#include "zelopen.h"

extern "C" {
// These are the plain library's functions under the names plain_exports.h gives them, so each
// recording export below can call its namesake and write the trace around that call.
void zel_plain_InitializeZELSubroutines();
zel_user1_entry zel_plain_User1Function;
zel_userf_entry zel_plain_UserfFunction;
// For each data block there is a plain GetData_ and a plain InitData_; a block passed in a
// register has its REAL handed to InitData_ as 32 raw bits.
#define ZEL_DATA_BLOCK(NAME, name, size, passing) \
    void zel_plain_GetData_##NAME(void*);         \
    ZEL_PLAIN_INIT_##passing(NAME)
#define ZEL_PLAIN_INIT_BY_ADDRESS(NAME) void zel_plain_InitData_##NAME(const void*);
#define ZEL_PLAIN_INIT_IN_REGISTER(NAME) void zel_plain_InitData_##NAME(std::uint32_t);
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
}

namespace rec = zel::recording;
using zel::trace::Entry;
using zel::trace::Kind;

namespace {
// Bit i set when argument i + 1 is an address at all; what lies there is not read.
template <typename... Arguments>
std::uint32_t present(Arguments... arguments) {
    // For example, with a1 and a3 given and a2 null, bits ends at 0b101 = 5; USERF's 18 arguments
    // fit in the 32 bits.
    std::uint32_t bits = 0, bit = 1;
    for (const void* a : {static_cast<const void*>(arguments)...}) {
        if (a != nullptr) bits |= bit;
        bit <<= 1;
    }
    return bits;
}
}  // namespace

ZEL_EXPORT void InitializeZELSubroutines() {
    zel_plain_InitializeZELSubroutines();
    rec::after_binding();
}

ZEL_EXPORT void User1Function(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
                              void* a9, void* a10, void* a11, void* a12, void* a13, void* a14, void* a15,
                              void* a16, void* a17) {
    // The call record and the output capture start before the plain call, so everything user code
    // prints during it is taken.
    rec::begin_call(Entry::user1, static_cast<const double*>(a2), static_cast<const float*>(a4),
                    static_cast<const double*>(a7), static_cast<const std::int32_t*>(a10),
                    present(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17));
    zel_plain_User1Function(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17);
    // This stops the capture, points descriptor 1 back, and puts the module's own bytes into the
    // trace.
    rec::end_call();
}

ZEL_EXPORT void UserfFunction(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
                              void* a9, void* a10, void* a11, void* a12, void* a13, void* a14, void* a15,
                              void* a16, void* a17, void* a18) {
    // What USERF's arguments hold is the host's business alone, and how far each reaches:
    // none of them is read, only which are null.
    rec::begin_call(Entry::userf, nullptr, nullptr, nullptr, nullptr,
                    present(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18));
    zel_plain_UserfFunction(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18);
    rec::end_call();
}

namespace {
// Each block gets a number from 0 in the table's order; the trace names blocks by these numbers.
enum : int {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) block_##NAME,
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};
}  // namespace

// The library's copy is recorded as the plain routine left it, not as the host passed it.
#define ZEL_RECORD_INIT_BY_ADDRESS(NAME)                                      \
    ZEL_EXPORT void InitData_##NAME(const void* image) {                       \
        zel_plain_InitData_##NAME(image);                                      \
        rec::record_block(Kind::block_in, block_##NAME, &NAME, sizeof NAME);   \
    }
#define ZEL_RECORD_INIT_IN_REGISTER(NAME)                                     \
    ZEL_EXPORT void InitData_##NAME(std::uint32_t bits) {                      \
        zel_plain_InitData_##NAME(bits);                                       \
        rec::record_block(Kind::block_in, block_##NAME, &NAME, sizeof NAME);   \
    }
// The host's area is recorded after the plain routine filled it, with the table's size.
#define ZEL_DATA_BLOCK(NAME, name, size, passing)                              \
    ZEL_RECORD_INIT_##passing(NAME)                                            \
    ZEL_EXPORT void GetData_##NAME(void* area) {                               \
        zel_plain_GetData_##NAME(area);                                        \
        rec::record_block(Kind::block_out, block_##NAME, area, size);          \
    }
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
