// USER1: the time-variable heater control. Every generic entity whose description begins
// with "Time Variable Heater Control" is a dead-band thermostat: below its lower
// temperature the mean of its sensor nodes switches its heater nodes on, with its power
// shared equally and ramped up linearly until its ramp time; above the upper temperature it
// switches them off; in between the loads keep what they hold, so the last decision stands.
//
// The precision of each step is part of the result: the ramp is worked in DOUBLE and
// narrowed to REAL, the mean is summed in DOUBLE in list order and divided by the count as
// REAL, and the share is divided in REAL.
//
// What the host hands back is not trusted further than it must be. NAMAR is told no
// capacity, so a list may be overrun (see WorkingStorage); a node position below 1 would
// index before the host's arrays, so it is left out as if NAMAR had not listed it; and no
// undefined value is ever compared, so a host that traps invalid operations or division by
// zero is not stopped here by an empty group or a NaN temperature.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "forwarders.h"
#include "zelopen.h"

namespace {

constexpr int list_capacity = 10000;
constexpr char heater_control[] = "Time Variable Heater Control";
constexpr std::size_t heater_control_length = sizeof heater_control - 1;

// Room after each list for positions that a host writes past its end. An overrun of up to
// overrun_room positions past HEATERS or SENSORS lands in that room and changes nothing
// USER1 decides with: the counts lie before the lists, so the order in which NAMAR writes
// the count and the positions does not matter, and the band, the power, the ramp time and
// the mean are held apart from this storage.
// Past HEATERS' room lies SENSORS, which the next NAMAR call rewrites before it is read.
// Beyond SENSORS' room a write leaves USER1's storage and lands in whatever the linker
// placed after it: that is the host writing past memory it was never given.
constexpr int overrun_room = 2048;
constexpr int list_size = list_capacity + overrun_room;

// The working storage, static as the host's other user subroutines keep theirs: one
// instance, zero at load, and no heap. One object, so that its layout is the one written.
struct WorkingStorage {
    zel_int N;
    zel_int I;
    zel_int IGEN;
    zel_int K;
    zel_int NH;
    zel_int NS;
    char DESC[80];
    char TEXT2[80];
    char HGRP[7];
    char SGRP[7];
    zel_real RVALS[104];
    zel_int IVALS[104];
    // Each list begins four bytes short of a 16-byte boundary: the node loops take a list's
    // first position on its own and load the others four at a time from aligned addresses.
    alignas(16) zel_int before_heaters[3];
    zel_int HEATERS[list_size];
    zel_int SENSORS[list_size];
};
static_assert(offsetof(WorkingStorage, HEATERS) % 16 == 12 && offsetof(WorkingStorage, SENSORS) % 16 == 12,
              "the positions after the first lie on 16-byte boundaries");
WorkingStorage work;
const zel_int zero = 0;  // read-only: the counting call's first two arguments

// The host routines USER1 calls, with the argument lists it gives them. They are declared for
// user code as taking any arguments; called through these, no variadic call is set up.
using Count = void (*)(const zel_int*, const zel_int*, zel_int*);
using Index = void (*)(const zel_int*, zel_int*, zel_int*);
using Group = void (*)(char*, zel_int*, zel_int*, zel_len);
const auto generic_count = reinterpret_cast<Count>(&GENERICINDEX);
const auto generic_index = reinterpret_cast<Index>(&GENERICINDEX);
const auto namar = reinterpret_cast<Group>(&NAMAR);

// The node loops take this many nodes per step, then the rest one by one: a node then costs
// little more than its own two instructions (the load of its position, and the addition or
// the store), and a small group pays no set-up for a long step.
constexpr zel_int step = 32;

// How many entries of a list NAMAR says it filled that USER1 reads: a larger group is taken
// as its first list_capacity nodes, count and positions alike; a negative count lists none.
zel_int listed(zel_int count) {
    if (__builtin_expect(static_cast<std::uint32_t>(count) - 1u < std::uint32_t{list_capacity}, 1)) return count;
    return count <= 0 ? 0 : list_capacity;
}

// Whether all of n positions (a multiple of four) are 1 or more: four at a time, converted to
// REAL (exact enough to tell 1 and more from 0 and less, and never an invalid operation), the
// least of them decides, at two instructions per four positions.
template <zel_int n>
[[gnu::always_inline]] inline bool all_from_one(const zel_int* at) {
    const auto four = [at](zel_int k) {
        return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(at + k)));
    };
    __m128 least = four(0);
#pragma GCC unroll 8
    for (zel_int k = 4; k < n; k += 4) least = _mm_min_ps(least, four(k));
    return _mm_movemask_ps(_mm_cmplt_ps(least, _mm_set1_ps(1.0f))) == 0;
}

// A list with a position below 1 keeps, in order, only those from 1 on: as if NAMAR had not
// listed the others. Returns how many are left.
[[gnu::noinline, gnu::cold]] zel_int keep_positions_from_one(zel_int* list, zel_int count) {
    zel_int kept = 0;
    for (zel_int j = 0; j < count; ++j) {
        if (list[j] >= 1) list[kept++] = list[j];
    }
    return kept;
}

// A ramp time of 0 (of either sign) means no ramp; the test is made on the bits, which says
// the same as comparing with 0.0 (a NaN is not 0) without the floating-point unit.
bool is_zero(zel_real value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits << 1) == 0;
}

zel_real ramped_power(zel_real power, zel_real ramp_time, zel_double time) {
    if (__builtin_isless(time, static_cast<zel_double>(ramp_time)) && !is_zero(ramp_time)) {
        return static_cast<zel_real>(static_cast<zel_double>(power) * time /
                                     static_cast<zel_double>(ramp_time));
    }
    return power;
}

// The node loops, over a list of at least one position: the first on its own, then steps of
// step positions, then fours, then the rest one by one. Each position is known to be 1 or more before it
// is used: a step's all at once, the others one by one. Meeting one below 1, a loop stops
// and says so.

// The sum of the sensor temperatures in list order, through one accumulator.
[[gnu::always_inline]] inline bool sensor_sum(const zel_double* t, const zel_int* list,
                                              zel_int count, zel_double& sum) {
    if (__builtin_expect(list[0] < 1, 0)) return false;
    zel_double total = t[list[0] - 1];
    if (count > 1) {
        const zel_int* at = list + 1;
        for (zel_int steps = (count - 1) / step; __builtin_expect(steps > 0, 0); --steps, at += step) {
            if (!all_from_one<step>(at)) return false;
#pragma GCC unroll 32
            for (zel_int k = 0; k < step; ++k) total += t[at[k] - 1];
        }
        const zel_int* const end = list + count;
        for (; end - at >= 4; at += 4) {
            if (!all_from_one<4>(at)) return false;
#pragma GCC unroll 4
            for (zel_int k = 0; k < 4; ++k) total += t[at[k] - 1];
        }
        for (; at != end; ++at) {
            const zel_int position = *at;
            if (__builtin_expect(position < 1, 0)) return false;
            total += t[position - 1];
        }
    }
    sum = total;
    return true;
}

// Writes the load of every heater in the list. Stopping at a position below 1, it leaves the
// loads written until then to be written again by the caller.
[[gnu::always_inline]] inline bool set_heater_loads(zel_real* q, const zel_int* list,
                                                    zel_int count, zel_real load) {
    if (__builtin_expect(list[0] < 1, 0)) return false;
    q[list[0] - 1] = load;
    if (count > 1) {
        const zel_int* at = list + 1;
        for (zel_int steps = (count - 1) / step; __builtin_expect(steps > 0, 0); --steps, at += step) {
            if (!all_from_one<step>(at)) return false;
#pragma GCC unroll 32
            for (zel_int k = 0; k < step; ++k) q[at[k] - 1] = load;
        }
        const zel_int* const end = list + count;
        for (; end - at >= 4; at += 4) {
            if (!all_from_one<4>(at)) return false;
#pragma GCC unroll 4
            for (zel_int k = 0; k < 4; ++k) q[at[k] - 1] = load;
        }
        for (; at != end; ++at) {
            const zel_int position = *at;
            if (__builtin_expect(position < 1, 0)) return false;
            q[position - 1] = load;
        }
    }
    return true;
}

// Characters 1 to 28 of the description against the words, as two overlapping sixteens.
bool describes_heater_control(const char* description) {
    static_assert(heater_control_length == 28, "two sixteens overlapping by four");
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(description));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(description + 12));
    const __m128i words_head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heater_control));
    const __m128i words_tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heater_control + 12));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(head, words_head), _mm_cmpeq_epi8(tail, words_tail));
    return _mm_movemask_epi8(same) == 0xffff;
}

void control_heaters(const zel_double* t, zel_real* q, const zel_double* time) {
    namar(work.HGRP, work.HEATERS, &work.NH, zel_len{7});
    namar(work.SGRP, work.SENSORS, &work.NS, zel_len{7});
    zel_int heaters = listed(work.NH);
    zel_int sensors = listed(work.NS);
    // No sensor: the mean is undefined and no load changes. It is not worked out as 0/0,
    // whose NaN would raise an invalid operation when compared. No heater: nothing to write.
    if (heaters == 0 || sensors == 0) return;
    zel_double sum;
    if (!sensor_sum(t, work.SENSORS, sensors, sum)) {
        sensors = keep_positions_from_one(work.SENSORS, sensors);
        if (sensors == 0) return;
        sensor_sum(t, work.SENSORS, sensors, sum);
    }
    // The count as REAL, widened: exact for every count up to 10000, as is the count itself.
    const zel_double mean = sum / static_cast<zel_double>(sensors);

    // The upper and lower temperature, the power and the ramp time are RVALS(1) to RVALS(4),
    // which no overrun of the lists reaches. The comparisons are quiet: a NaN temperature
    // makes both false without raising anything.
    const zel_real thigh = work.RVALS[0];
    const zel_real tlow = work.RVALS[1];
    const bool on = __builtin_isless(mean, static_cast<zel_double>(tlow));
    if (!on && !__builtin_isgreater(mean, static_cast<zel_double>(thigh))) return;
    const zel_real power = on ? ramped_power(work.RVALS[2], work.RVALS[3], *time) : 0.0f;
    const auto load = [on, power](zel_int count) { return on ? power / static_cast<zel_real>(count) : 0.0f; };
    if (!set_heater_loads(q, work.HEATERS, heaters, load(heaters))) {
        heaters = keep_positions_from_one(work.HEATERS, heaters);
        if (heaters == 0) return;
        set_heater_loads(q, work.HEATERS, heaters, load(heaters));
    }
}

}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time,
                      void*, void*, zel_int* iflag, void*, void*, void*, void*, void*, void*,
                      void*) {
    if (*iflag != 1) return;

    generic_count(&zero, &zero, &work.N);
    const zel_int count = work.N;  // N is also GENERIC's last argument: the loop keeps this value
    // A wide counter, so that a count of INT_MAX ends the loop rather than overflowing it.
    for (long long sequence = 1; sequence <= count; ++sequence) {
        work.I = static_cast<zel_int>(sequence);
        generic_index(&work.I, &work.IGEN, &work.K);
        // With the very lengths the host is told, GENERIC is a jump to its forwarder: called
        // here directly, the host sees the same call.
        GENERICC(&work.IGEN, work.DESC, work.TEXT2, work.HGRP, work.SGRP, work.RVALS, work.IVALS,
                &work.N, zel_len{80}, zel_len{80}, zel_len{7}, zel_len{7});
        if (!describes_heater_control(work.DESC)) continue;
        control_heaters(t, q, time);
    }
}
