// USER1 and USERF of a module of your own. This USER1 is a proportional heater: for every
// generic entity whose description begins with "Proportional Heater" it sets the loads of the
// entity's heater group to
//
//     gain * (setpoint - mean temperature of the entity's sensor group)
//
// kept between 0 and the maximum power and shared equally among the heater nodes. The
// entity's reals are: setpoint (degC), gain (W/K), maximum power (W). It also keeps, in the
// shared data block TDMAX, the highest sensor mean it has seen, which the host reads back.
//
// The calling convention is the host's: every argument by address, and for each CHARACTER
// argument its length after all others, as a zel_len. zelopen.h declares the arguments of
// the routines used here, so a call with a wrong list does not compile.
#include <algorithm>
#include <cstring>

#include "zelopen.h"

namespace {

constexpr char kind[] = "Proportional Heater";
constexpr zel_int list_capacity = 10000;

// Static working storage, like the host's own user subroutines: nothing on the heap, and
// the node lists are too large for the stack.
const zel_int zero = 0;
zel_int entity_count, identifier, unused, real_count;
char description[80], text2[80], heater_group[7], sensor_group[7];
zel_real reals[104];
zel_int integers[104];
zel_int heaters[list_capacity], heater_count;
zel_int sensors[list_capacity], sensor_count;

void drive_heaters(const zel_double* t, zel_real* q) {
    NAMAR(heater_group, heaters, &heater_count, zel_len{7});
    NAMAR(sensor_group, sensors, &sensor_count, zel_len{7});
    if (heater_count <= 0 || sensor_count <= 0) return;
    const zel_int nh = std::min(heater_count, list_capacity), ns = std::min(sensor_count, list_capacity);

    // The arrays the host passes are indexed from 1 by node position.
    double mean = 0.0;
    for (zel_int j = 0; j < ns; ++j) mean += t[sensors[j] - 1];
    mean /= ns;
    if (mean > TDMAX) TDMAX = static_cast<zel_real>(mean);

    const double setpoint = reals[0], gain = reals[1], max_power = reals[2];
    const double power = std::clamp(gain * (setpoint - mean), 0.0, max_power);
    for (zel_int j = 0; j < nh; ++j) q[heaters[j] - 1] = static_cast<zel_real>(power / nh);
}

}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* /*time*/, void*,
                      void*, zel_int* iflag, void*, void*, void*, void*, void*, void*, void*) {
    if (*iflag != 1) return;
    GENERICINDEX(&zero, &unused, &entity_count);
    for (zel_int sequence = 1; sequence <= entity_count; ++sequence) {
        GENERICINDEX(&sequence, &identifier, &unused);
        // Character arrays: their lengths go with them.
        GENERIC(&identifier, description, text2, heater_group, sensor_group, reals, integers, &real_count);
        if (std::memcmp(description, kind, sizeof kind - 1) != 0) continue;
        drive_heaters(t, q);
    }
}

// The host calls USERF too; this module has nothing for it to do.
extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
