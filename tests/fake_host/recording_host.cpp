#include "recording_host.h"

#include "host_export.h"
#include "service_table.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)0)
#endif

namespace fake_host {

namespace {
std::function<void(const Words&)> behaviours[zel::service_count];
float real_results[zel::service_count];
std::int32_t integer_results[zel::service_count];

void record(int slot, Words words) {
    // Past the last argument passed, the words are whatever lies in the caller's frame.
    // Tests compare them on purpose, to see that nothing more reached the host: under
    // memcheck they count as defined.
    VALGRIND_MAKE_MEM_DEFINED(words.data(), sizeof words);
    calls().push_back({slot, words});
    if (behaviours[slot]) behaviours[slot](words);
}
}  // namespace

std::vector<Call>& calls() {
    static std::vector<Call> log;
    return log;
}

void set_behaviour(int slot, std::function<void(const Words&)> behaviour) {
    behaviours[slot] = std::move(behaviour);
}
void set_real_result(int slot, float value) { real_results[slot] = value; }
void set_integer_result(int slot, std::int32_t value) { integer_results[slot] = value; }

void reset() {
    calls().clear();
    for (int slot = 0; slot < zel::service_count; ++slot) {
        behaviours[slot] = nullptr;
        real_results[slot] = 0.0f;
        integer_results[slot] = 0;
    }
}

}  // namespace fake_host

// Each fake reads as many argument words as the longest call may pass; for a shorter call
// the last ones are whatever lies in the caller's frame, and tests read only what was passed.
#define FAKE_PARAMETERS                                                                    \
    std::int64_t w1, std::int64_t w2, std::int64_t w3, std::int64_t w4, std::int64_t w5,   \
        std::int64_t w6, std::int64_t w7, std::int64_t w8, std::int64_t w9, std::int64_t w10, \
        std::int64_t w11, std::int64_t w12, std::int64_t w13, std::int64_t w14,            \
        std::int64_t w15, std::int64_t w16, std::int64_t w17, std::int64_t w18,            \
        std::int64_t w19, std::int64_t w20
#define FAKE_WORDS {w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17, w18, w19, w20}

#define FAKE_REAL(slot) return fake_host::real_results[slot]
#define FAKE_INTEGER(slot) return fake_host::integer_results[slot]
#define FAKE_SUBROUTINE(slot)
#define FAKE_TYPE_REAL float
#define FAKE_TYPE_INTEGER std::int32_t
#define FAKE_TYPE_SUBROUTINE void

#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...)        \
    HOST_EXPORT FAKE_TYPE_##kind NAME(FAKE_PARAMETERS) {                 \
        fake_host::record(slot, fake_host::Words FAKE_WORDS);           \
        FAKE_##kind(slot);                                              \
    }
#include "service_table.def"
#undef ZEL_SERVICE
