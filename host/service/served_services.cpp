/*
 * Implements the service routines the host exports. Each exported routine packs its argument
 * addresses and hidden lengths into arrays, and ZELHOST_SERVE hands them to the replay answer if
 * one is set, else to serve_service. serve_service picks a serve_ function by slot, and that
 * function reads the model last given to serve_model. served and replay_answer are process-wide;
 * serve_model(nullptr) falls back to an empty model, so the serve_ functions always have a model
 * to read.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "service/host_services.h"
#include "service/service_data.h"
#include "service_recording.h"
#include "service_table.h"
#include "zelhost_services.h"

namespace zelhost {
namespace {

const Model empty_model;
const Model* served = &empty_model;

// A hidden length arrives as an 8-byte integer; whatever its value, nothing beyond it is written.
std::size_t usable(std::int64_t length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

void assign(char* field, std::int64_t length, std::string_view text) {
    // A zero or negative length writes nothing.
    assign_blank_padded(field, usable(length), text);
}

}  // namespace

// The model is not copied: the pointer must stay valid while the module can call.
void serve_model(const Model* model) { served = model ? model : &empty_model; }

namespace {
ServiceAnswer replay_answer = nullptr;
}  // namespace
// A null answer puts back the model's own answers.
void answer_services_with(ServiceAnswer answer) { replay_answer = answer; }
ServiceAnswer service_answer() { return replay_answer; }

}  // namespace zelhost

using zelhost::served;

namespace {

void serve_GENERICINDEX(const std::int32_t* sequence, std::int32_t* identifier, std::int32_t* third) {
    // The counting call passes one read-only 0 as both first arguments: only the count is written.
    if (*sequence == 0) {
        *third = zelhost::generic_entity_count(*served);
        return;
    }
    *identifier = zelhost::generic_identifier(*served, *sequence).value_or(0);
    *third = 0;
}

void serve_GENERIC(const std::int32_t* identifier, char* description, char* text2, char* heater_group,
                   char* sensor_group, float* reals, std::int32_t* integers, std::int32_t* real_count,
                   std::int64_t description_length, std::int64_t text2_length, std::int64_t heater_group_length,
                   std::int64_t sensor_group_length) {
    const zelhost::GenericEntity* entity = zelhost::find_generic_entity(*served, *identifier);
    // A default entity has empty texts and no parameters, so an unknown identifier gets blank
    // texts, copies nothing and reports 0 reals.
    const zelhost::GenericEntity none;
    if (entity == nullptr) entity = &none;
    zelhost::assign(description, description_length, entity->description);
    zelhost::assign(text2, text2_length, entity->text2);
    zelhost::assign(heater_group, heater_group_length, entity->heater_group);
    zelhost::assign(sensor_group, sensor_group_length, entity->sensor_group);
    // Only as many values as the entity holds are copied; the caller's arrays have to be that
    // large.
    std::copy(entity->reals.begin(), entity->reals.end(), reals);
    std::copy(entity->integers.begin(), entity->integers.end(), integers);
    *real_count = static_cast<std::int32_t>(entity->reals.size());
}

void serve_NAMAR(const char* name, std::int32_t* positions, std::int32_t* count, std::int64_t name_length) {
    // The name is read only up to its hidden length.
    const auto group =
        zelhost::group_node_positions(*served, std::string_view(name, zelhost::usable(name_length)));
    // An unknown group leaves the caller's list untouched.
    if (!group) {
        *count = 0;
        return;
    }
    std::copy(group->begin(), group->end(), positions);
    *count = static_cast<std::int32_t>(group->size());
}

// The argument's type is the host's business: here an INTEGER node position.
void serve_NAMEEXP(void* position, char* text, std::int64_t text_length) {
    const zelhost::Node* node = zelhost::node_at_position(*served, *static_cast<const std::int32_t*>(position));
    // A position with no node gives an empty view, which is written as blanks.
    zelhost::assign(text, text_length, node ? std::string_view(node->name) : std::string_view());
}

void serve_LONGNAME_DLL(float* short_packed, float* long_packed, std::int32_t* long_length, std::int32_t* mode,
                        std::int32_t* short_length) {
    // Any other mode returns at once and, unlike a failed lookup, is not set to 0.
    if (*mode < 1 || *mode > 3) return;
    // Packed names are the characters' bytes in memory order, four to a REAL.
    char short_name[zelhost::short_name_max];
    char long_name[zelhost::long_name_max];
    // The packed REALs are copied as bytes into local buffers of the fixed short and long sizes.
    std::memcpy(short_name, short_packed, sizeof short_name);
    std::memcpy(long_name, long_packed, sizeof long_name);
    const std::string_view short_text(short_name, sizeof short_name), long_text(long_name, sizeof long_name);

    const zelhost::Node* node = nullptr;
    // Mode 3 tries the short name first and falls back to the long name.
    if (*mode != 2) node = zelhost::find_node_by_short_name(*served, short_text);
    if (node == nullptr && *mode != 1) node = zelhost::find_node_by_long_name(*served, long_text);
    // A name longer than short_name_max has no short form to give back.
    const bool gives_short = *mode != 1 && node != nullptr && node->name.size() <= zelhost::short_name_max;
    const bool gives_long = *mode != 2 && node != nullptr && !node->long_name.empty();
    // Mode 1 needs a long name, mode 2 a short one and mode 3 both. For example, mode 3 with a
    // node found but no long name sets mode to 0 and writes nothing.
    if ((*mode != 1 && !gives_short) || (*mode != 2 && !gives_long)) {
        *mode = 0;
        return;
    }
    if (gives_short) {
        // The name is padded in the local buffer and then copied back byte for byte into the
        // caller's REALs.
        zelhost::assign_blank_padded(short_name, sizeof short_name, node->name);
        std::memcpy(short_packed, short_name, sizeof short_name);
        *short_length = static_cast<std::int32_t>(node->name.size());
    }
    if (gives_long) {
        zelhost::assign_blank_padded(long_name, sizeof long_name, node->long_name);
        std::memcpy(long_packed, long_name, sizeof long_name);
        *long_length = static_cast<std::int32_t>(node->long_name.size());
    }
}

}  // namespace

namespace zelhost {

ServiceResult serve_service(int slot, void* const* a, const std::int64_t* lengths) {
    // Indexes follow the routine's argument order, and lengths holds the hidden lengths in the
    // same order.
    const auto integer = [a](int i) { return static_cast<std::int32_t*>(a[i]); };
    const auto text = [a](int i) { return static_cast<char*>(a[i]); };
    switch (slot) {
        case zel::service_GENERICINDEX: serve_GENERICINDEX(integer(0), integer(1), integer(2)); break;
        case zel::service_GENERIC:
            serve_GENERIC(integer(0), text(1), text(2), text(3), text(4), static_cast<float*>(a[5]), integer(6),
                          integer(7), lengths[0], lengths[1], lengths[2], lengths[3]);
            break;
        case zel::service_NAMAR: serve_NAMAR(text(0), integer(1), integer(2), lengths[0]); break;
        case zel::service_NAMEEXP: serve_NAMEEXP(a[0], text(1), lengths[0]); break;
        case zel::service_LONGNAME_DLL:
            // a[2] is the unused argument, so the served arguments are at 0, 1 and 3 to 5.
            serve_LONGNAME_DLL(static_cast<float*>(a[0]), static_cast<float*>(a[1]), integer(3), integer(4), integer(5));
            break;
        // Every other slot is only reported, and its result stays at 0 or 0.0.
        default: report_unserved_call(zel::recorded::services[slot].name);
    }
    // The five served routines write through their arguments and give no result.
    return {};
}

}  // namespace zelhost

// Each routine goes to the answer set in its place, if any, else to the model's.
#define ZELHOST_SERVE(SLOT, ...)                                                              \
    void* const arguments[] = {__VA_ARGS__};                                                  \
    const auto answer = zelhost::service_answer();                                            \
    (answer ? answer : &zelhost::serve_service)(zel::service_##SLOT, arguments, lengths)

ZEL_EXPORT void GENERICINDEX(const std::int32_t* sequence, std::int32_t* identifier, std::int32_t* third) {
    // A routine with no hidden lengths still passes an array, so that lengths always points
    // somewhere.
    const std::int64_t lengths[] = {0};
    // The const is removed only to fit the array of void*; with sequence 0 nothing writes through
    // it.
    ZELHOST_SERVE(GENERICINDEX, const_cast<std::int32_t*>(sequence), identifier, third);
}

ZEL_EXPORT void GENERIC(const std::int32_t* identifier, char* description, char* text2, char* heater_group,
                        char* sensor_group, float* reals, std::int32_t* integers, std::int32_t* real_count,
                        std::int64_t description_length, std::int64_t text2_length,
                        std::int64_t heater_group_length, std::int64_t sensor_group_length) {
    const std::int64_t lengths[] = {description_length, text2_length, heater_group_length, sensor_group_length};
    ZELHOST_SERVE(GENERIC, const_cast<std::int32_t*>(identifier), description, text2, heater_group, sensor_group, reals,
                  integers, real_count);
}

ZEL_EXPORT void NAMAR(const char* name, std::int32_t* positions, std::int32_t* count, std::int64_t name_length) {
    const std::int64_t lengths[] = {name_length};
    ZELHOST_SERVE(NAMAR, const_cast<char*>(name), positions, count);
}

ZEL_EXPORT void NAMEEXP(void* position, char* text, std::int64_t text_length) {
    const std::int64_t lengths[] = {text_length};
    ZELHOST_SERVE(NAMEEXP, position, text);
}

ZEL_EXPORT void LONGNAME_DLL(float* short_packed, float* long_packed, void*, std::int32_t* long_length,
                             std::int32_t* mode, std::int32_t* short_length) {
    const std::int64_t lengths[] = {0};
    // nullptr takes the unused argument's place, so the positions still match what serve_service
    // reads.
    ZELHOST_SERVE(LONGNAME_DLL, short_packed, long_packed, nullptr, long_length, mode, short_length);
}
