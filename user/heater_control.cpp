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

#include <cstring>

#include "zelopen.h"

namespace {

constexpr int list_capacity = 10000;
constexpr char heater_control[] = "Time Variable Heater Control";
constexpr std::size_t heater_control_length = sizeof heater_control - 1;

// Room after each list for positions that a host writes past its end. An overrun of up to
// overrun_room positions past HEATERS or SENSORS lands in that room and changes nothing
// USER1 decides with: the counts, the band, the power and the ramp time all lie before the
// lists, so the order in which NAMAR writes the count and the positions does not matter.
// Past HEATERS' room lies SENSORS, which the next NAMAR call rewrites before it is read.
// Beyond SENSORS' room a write leaves USER1's storage and lands in whatever the linker
// placed after it: that is the host writing past memory it was never given.
constexpr int overrun_room = 2048;
// A list also keeps a few entries past its valid ones, which the node loops fill with
// harmless positions so that they need no remainder steps.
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
    zel_real THIGH;
    zel_real TLOW;
    zel_real POWER;
    zel_real TRAMP;
    zel_double AVG;
    char DESC[80];
    char TEXT2[80];
    char HGRP[7];
    char SGRP[7];
    zel_real RVALS[104];
    zel_int IVALS[104];
    alignas(16) zel_int HEATERS[list_size];
    alignas(16) zel_int SENSORS[list_size];
};
WorkingStorage work;
const zel_int zero = 0;  // read-only: the counting call's first two arguments

// The positions of a list that USER1 uses, moved to its front: of the first count entries
// (at most list_capacity: a larger group is taken as its first list_capacity nodes, as
// before), those from 1 on. Returns how many; none means the group is empty. A negative
// count lists nothing.
zel_int usable_positions(zel_int* list, zel_int count) {
    if (count <= 0) return 0;
    if (count > list_capacity) count = list_capacity;
    // Almost always every position is valid: four at a time, converted to REAL (exactly
    // enough to tell 1 and more from 0 and less, and never an invalid operation), the least
    // of them decides, at two instructions per four positions. Four ones after the list make
    // its last vector whole.
    const __m128i ones = _mm_set1_epi32(1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + count), ones);
    __m128 least = _mm_set1_ps(1.0f);
    for (zel_int j = 0; j < count; j += 4) {
        least = _mm_min_ps(least, _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(list + j))));
    }
    if (_mm_movemask_ps(_mm_cmplt_ps(least, _mm_set1_ps(1.0f))) == 0) return count;
    zel_int kept = 0;
    for (zel_int j = 0; j < count; ++j) {
        if (list[j] >= 1) list[kept++] = list[j];
    }
    return kept;
}

zel_real ramped_power(zel_real power, zel_real ramp_time, zel_double time) {
    if (__builtin_isless(time, static_cast<zel_double>(ramp_time)) && ramp_time != 0.0f) {
        return static_cast<zel_real>(static_cast<zel_double>(power) * time /
                                     static_cast<zel_double>(ramp_time));
    }
    return power;
}

// The sum of the sensor temperatures in list order, through one accumulator: the first
// count % 4 nodes one by one, then four at a time, so that a node costs fewer than three
// instructions.
zel_double sensor_sum(const zel_double* t, const zel_int* list, zel_int count) {
    zel_double sum = 0.0;
    zel_int j = 0;
    switch (count & 3) {
        case 3: sum += t[list[j++] - 1]; [[fallthrough]];
        case 2: sum += t[list[j++] - 1]; [[fallthrough]];
        case 1: sum += t[list[j++] - 1]; [[fallthrough]];
        default: break;
    }
    for (; j < count; j += 4) {
        sum += t[list[j] - 1];
        sum += t[list[j + 1] - 1];
        sum += t[list[j + 2] - 1];
        sum += t[list[j + 3] - 1];
    }
    return sum;
}

// Writing a node's load twice writes the same value, so the list is filled up to a whole
// number of fours with its last position and written four at a time.
void set_heater_loads(zel_real* q, zel_int* list, zel_int count, zel_real load) {
    const zel_int last = list[count - 1];
    list[count] = list[count + 1] = list[count + 2] = last;
    for (zel_int j = 0; j < count; j += 4) {
        q[list[j] - 1] = load;
        q[list[j + 1] - 1] = load;
        q[list[j + 2] - 1] = load;
        q[list[j + 3] - 1] = load;
    }
}

void control_heaters(const zel_double* t, zel_real* q, const zel_double* time) {
    work.THIGH = work.RVALS[0];
    work.TLOW = work.RVALS[1];
    work.POWER = work.RVALS[2];
    work.TRAMP = work.RVALS[3];
    work.POWER = ramped_power(work.POWER, work.TRAMP, *time);

    NAMAR(work.HGRP, work.HEATERS, &work.NH, static_cast<zel_len>(sizeof work.HGRP));
    NAMAR(work.SGRP, work.SENSORS, &work.NS, static_cast<zel_len>(sizeof work.SGRP));
    const zel_int heaters = usable_positions(work.HEATERS, work.NH);
    const zel_int sensors = usable_positions(work.SENSORS, work.NS);
    // No sensor: the mean is undefined and no load changes. It is not worked out as 0/0,
    // whose NaN would raise an invalid operation when compared.
    if (heaters == 0 || sensors == 0) return;

    work.AVG = sensor_sum(t, work.SENSORS, sensors) / static_cast<zel_double>(static_cast<zel_real>(sensors));
    // Quiet comparisons: a NaN temperature makes both false without raising anything.
    if (__builtin_isless(work.AVG, static_cast<zel_double>(work.TLOW))) {
        set_heater_loads(q, work.HEATERS, heaters, work.POWER / static_cast<zel_real>(heaters));
    } else if (__builtin_isgreater(work.AVG, static_cast<zel_double>(work.THIGH))) {
        set_heater_loads(q, work.HEATERS, heaters, 0.0f);
    }
}

}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time,
                      void*, void*, zel_int* iflag, void*, void*, void*, void*, void*, void*,
                      void*) {
    if (*iflag != 1) return;

    GENERICINDEX(&zero, &zero, &work.N);
    const zel_int count = work.N;  // N is also GENERIC's last argument: the loop keeps this value
    // A wide counter, so that a count of INT_MAX ends the loop rather than overflowing it.
    for (long long sequence = 1; sequence <= count; ++sequence) {
        work.I = static_cast<zel_int>(sequence);
        GENERICINDEX(&work.I, &work.IGEN, &work.K);
        GENERIC(&work.IGEN, work.DESC, work.TEXT2, work.HGRP, work.SGRP, work.RVALS, work.IVALS, &work.N, zel_len{80},
                zel_len{80}, zel_len{7}, zel_len{7});
        if (std::memcmp(work.DESC, heater_control, heater_control_length) != 0) continue;
        control_heaters(t, q, time);
    }
}
