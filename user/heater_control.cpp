// USER1: the time-variable heater control. Every generic entity whose description begins
// with "Time Variable Heater Control" is a dead-band thermostat: below its lower
// temperature the mean of its sensor nodes switches its heater nodes on, with its power
// shared equally and ramped up linearly until its ramp time; above the upper temperature it
// switches them off; in between the loads keep what they hold, so the last decision stands.
//
// The precision of each step is part of the result: the ramp is worked in DOUBLE and
// narrowed to REAL, the mean is summed in DOUBLE in list order and divided by the count as
// REAL, and the share is divided in REAL.
#include <cstring>

#include "zelopen.h"

namespace {

constexpr int list_capacity = 10000;
constexpr char heater_control[] = "Time Variable Heater Control";
constexpr std::size_t heater_control_length = sizeof heater_control - 1;

// The working storage, static as the host's other user subroutines keep theirs: one
// instance, zero at load, and no heap.
const zel_int zero = 0;  // read-only: the counting call's first two arguments
zel_int N;
zel_int I;
zel_int IGEN;
zel_int K;
char DESC[80];
char TEXT2[80];
char HGRP[7];
char SGRP[7];
zel_real RVALS[104];
zel_int IVALS[104];
zel_real THIGH;
zel_real TLOW;
zel_real POWER;
zel_real TRAMP;
zel_int HEATERS[list_capacity];
zel_int NH;
zel_int SENSORS[list_capacity];
zel_int NS;
zel_double AVG;

// NAMAR is told no capacity. A group reported with more nodes than the lists hold is taken
// as its first list_capacity nodes, for the count as well as for the positions, so that
// nothing past the lists is ever read.
zel_int usable(zel_int count) { return count > list_capacity ? list_capacity : count; }

zel_real ramped_power(zel_real power, zel_real ramp_time, zel_double time) {
    if (time < static_cast<zel_double>(ramp_time) && ramp_time != 0.0f) {
        return static_cast<zel_real>(static_cast<zel_double>(power) * time /
                                     static_cast<zel_double>(ramp_time));
    }
    return power;
}

// The mean of the sensor temperatures; 0/0, a NaN, for an empty group. The node loops are
// unrolled so that a node costs fewer than three instructions; the sum still runs through
// one accumulator in list order.
zel_double sensor_mean(const zel_double* t, zel_int count) {
    AVG = 0.0;
#pragma GCC unroll 4
    for (zel_int j = 1; j <= count; ++j) AVG += t[SENSORS[j - 1] - 1];
    AVG = AVG / static_cast<zel_double>(static_cast<zel_real>(count));
    return AVG;
}

void set_heater_loads(zel_real* q, zel_int count, zel_real load) {
#pragma GCC unroll 4
    for (zel_int j = 1; j <= count; ++j) q[HEATERS[j - 1] - 1] = load;
}

void control_heaters(const zel_double* t, zel_real* q, const zel_double* time) {
    THIGH = RVALS[0];
    TLOW = RVALS[1];
    POWER = RVALS[2];
    TRAMP = RVALS[3];
    POWER = ramped_power(POWER, TRAMP, *time);

    NAMAR(HGRP, HEATERS, &NH, static_cast<zel_len>(sizeof HGRP));
    NAMAR(SGRP, SENSORS, &NS, static_cast<zel_len>(sizeof SGRP));
    const zel_int heaters = usable(NH);
    const zel_double mean = sensor_mean(t, usable(NS));

    if (heaters <= 0) return;
    if (mean < static_cast<zel_double>(TLOW)) {
        set_heater_loads(q, heaters, POWER / static_cast<zel_real>(heaters));
    } else if (mean > static_cast<zel_double>(THIGH)) {
        set_heater_loads(q, heaters, 0.0f);
    }
}

}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time,
                      void*, void*, zel_int* iflag, void*, void*, void*, void*, void*, void*,
                      void*) {
    if (*iflag != 1) return;

    // The counting call writes neither of its first two arguments.
    GENERICINDEX(&zero, const_cast<zel_int*>(&zero), &N);
    const zel_int count = N;  // N is also GENERIC's last argument: the loop keeps this value
    // A wide counter, so that a count of INT_MAX ends the loop rather than overflowing it.
    for (long long sequence = 1; sequence <= count; ++sequence) {
        I = static_cast<zel_int>(sequence);
        GENERICINDEX(&I, &IGEN, &K);
        GENERIC(&IGEN, DESC, TEXT2, HGRP, SGRP, RVALS, IVALS, &N, zel_len{80}, zel_len{80},
                zel_len{7}, zel_len{7});
        if (std::memcmp(DESC, heater_control, heater_control_length) != 0) continue;
        control_heaters(t, q, time);
    }
}
