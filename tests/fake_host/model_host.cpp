/*
 * Acts as a small thermal model host for the heater module: a Shape of entities, sensors, heaters
 * and nodes, plus node temperatures and loads that call_user1 hands to the user subroutine.
 * Expanding the service table exports one host routine per slot; each takes twelve 64-bit words
 * and passes them to serve<slot>, which answers GENERICINDEX, GENERIC and NAMAR and ignores every
 * other slot. routine(slot) returns those exports in table order. set_shape sizes the node arrays,
 * and the group and load arithmetic divides by the shape's node and heater counts.
 */
#include "model_host.h"

#include <cstdint>
#include <cstring>

#include "host_export.h"
#include "service_table.h"

namespace model_host {

namespace {
Shape current;
std::vector<double> node_temperatures(1);
std::vector<float> node_loads(1);

constexpr float upper_temperature = 30.0f;
constexpr float lower_temperature = 25.0f;
constexpr float power = 100.0f;
constexpr float ramp_time = 10.0f;
constexpr double node_temperature = 20.0;
constexpr char description[] = "Time Variable Heater Control";

// A group's name is 'S' or 'H' and its entity's number in six digits.
void name_group(char* group, char kind, int entity) {
    // Writes seven characters and no terminator, with the digits filled from the right: entity 42
    // of kind 'H' gives H000042, and entities above 999999 lose their leading digits.
    group[0] = kind;
    for (int i = 6; i >= 1; --i, entity /= 10) group[i] = static_cast<char>('0' + entity % 10);
}
// The entity whose group this is, or 0 for a name that is no group of the model.
int entity_of(const char* group) {
    if (group[0] != 'S' && group[0] != 'H') return 0;
    int entity = 0;
    for (int i = 1; i < 7; ++i) {
        if (group[i] < '0' || group[i] > '9') return 0;
        entity = entity * 10 + (group[i] - '0');
    }
    // An entity number above current.entities also gives 0, so NAMAR answers with an empty group
    // for it.
    return entity <= current.entities ? entity : 0;
}

// Lists size consecutive 1-based node numbers that start after position first and wrap around the
// model: with 5 nodes, first 3 and size 4 give 4, 5, 1, 2.
void fill_group(std::int32_t* list, std::int32_t* count, long first, int size) {
    long position = first % current.nodes;
    for (int j = 0; j < size; ++j) {
        list[j] = static_cast<std::int32_t>(position + 1);
        if (++position == current.nodes) position = 0;
    }
    *count = size;
}

// The host passes every pointer as a 64-bit word; this turns one back into a typed pointer.
template <typename T>
T* at(std::int64_t word) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(word));
}
}  // namespace

void set_shape(const Shape& shape) {
    current = shape;
    // Every node restarts at 20 degrees with no load, whatever the previous shape held.
    node_temperatures.assign(static_cast<std::size_t>(shape.nodes), node_temperature);
    node_loads.assign(static_cast<std::size_t>(shape.nodes), 0.0f);
}
const Shape& shape() { return current; }
std::vector<double>& temperatures() { return node_temperatures; }
std::vector<float>& loads() { return node_loads; }

float switched_on_load(double time) {
    float ramped = power;
    // Before ramp_time the power grows linearly: at time 2.5 it is 100 * 2.5 / 10 = 25, and with 4
    // heaters each one gets 6.25.
    if (time < ramp_time) ramped = static_cast<float>(power * time / ramp_time);
    return ramped / static_cast<float>(current.heaters);
}

void call_user1(User1Entry user1, double time) {
    // Only temperatures, loads, time and this flag are passed; every other argument is null.
    std::int32_t flag = 1;
    user1(nullptr, node_temperatures.data(), nullptr, node_loads.data(), nullptr, nullptr, &time,
          nullptr, nullptr, &flag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// What each service routine does with its argument words; most do nothing.
template <int slot>
void serve(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
           std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

template <>
void serve<zel::service_GENERICINDEX>(std::int64_t index, std::int64_t identifier,
                                      std::int64_t count, std::int64_t, std::int64_t,
                                      std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                      std::int64_t, std::int64_t, std::int64_t) {
    // Index 0 asks for the number of entities, which is written to count; any other index is
    // returned as its own identifier.
    const std::int32_t i = *at<std::int32_t>(index);
    if (i == 0) {
        *at<std::int32_t>(count) = current.entities;
    } else {
        *at<std::int32_t>(identifier) = i;
    }
}

template <>
void serve<zel::service_GENERIC>(std::int64_t identifier, std::int64_t desc, std::int64_t text2,
                                 std::int64_t heaters, std::int64_t sensors, std::int64_t reals,
                                 std::int64_t, std::int64_t, std::int64_t desc_length,
                                 std::int64_t text2_length, std::int64_t, std::int64_t) {
    const int entity = *at<std::int32_t>(identifier);
    // Both texts are first blank-padded to the lengths the caller passed, and the description then
    // overwrites the start of desc without a terminator, as fixed-length character arguments are
    // laid out.
    std::memset(at<char>(desc), ' ', static_cast<std::size_t>(desc_length));
    std::memcpy(at<char>(desc), description, sizeof description - 1);
    std::memset(at<char>(text2), ' ', static_cast<std::size_t>(text2_length));
    name_group(at<char>(heaters), 'H', entity);
    name_group(at<char>(sensors), 'S', entity);
    // Slots 0 to 3 take the upper temperature, the lower temperature, the power and the ramp time.
    float* const values = at<float>(reals);
    values[0] = upper_temperature;
    values[1] = lower_temperature;
    values[2] = power;
    values[3] = ramp_time;
}

template <>
void serve<zel::service_NAMAR>(std::int64_t group, std::int64_t list, std::int64_t count,
                               std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                               std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                               std::int64_t) {
    const char* const name = at<char>(group);
    // The node layout puts every entity's sensor group first and the heater groups after them. For
    // example, with 3 entities of 2 sensors and 1 heater, H000002 gives entity 1 and starts at 6 +
    // 1 = 7, so with at least 8 nodes its list is node 8.
    const long entity = entity_of(name) - 1;
    const long all_sensors = static_cast<long>(current.entities) * current.sensors;
    // An unknown name sets the count to zero and leaves the list untouched.
    if (entity < 0) {
        *at<std::int32_t>(count) = 0;
    } else if (name[0] == 'S') {
        fill_group(at<std::int32_t>(list), at<std::int32_t>(count), entity * current.sensors, current.sensors);
    } else {
        fill_group(at<std::int32_t>(list), at<std::int32_t>(count), all_sensors + entity * current.heaters,
                   current.heaters);
    }
}

}  // namespace model_host

// These map the table's kind column to a return type, so each export returns a value-initialised
// result: 0 for REAL and INTEGER, nothing for SUBROUTINE.
#define MODEL_RESULT_REAL float
#define MODEL_RESULT_INTEGER std::int32_t
#define MODEL_RESULT_SUBROUTINE void
// Every export takes twelve words whatever its table entry lists, so one serve signature covers
// every slot.
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...)                                   \
    HOST_EXPORT MODEL_RESULT_##kind NAME(std::int64_t w1, std::int64_t w2, std::int64_t w3,        \
                                         std::int64_t w4, std::int64_t w5, std::int64_t w6,        \
                                         std::int64_t w7, std::int64_t w8, std::int64_t w9,        \
                                         std::int64_t w10, std::int64_t w11, std::int64_t w12) {   \
        model_host::serve<slot>(w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12);                \
        return MODEL_RESULT_##kind();                                                              \
    }
#include "service_table.def"
#undef ZEL_SERVICE

void* model_host::routine(int slot) {
    // The same table, included a second time, lists the exports' addresses in slot order, so
    // routine and the exports follow one source; slot must lie within the table.
    static void* const routines[] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) reinterpret_cast<void*>(&NAME),
#include "service_table.def"
#undef ZEL_SERVICE
    };
    return routines[slot];
}
