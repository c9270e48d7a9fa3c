// A service call in the trace, encoded from the table as data (service_recording.h, written
// from binding/service_table.def): the recording build writes it, zelhost's replay compares
// and answers from it. Two counted parts per call:
//
//   arguments  what the user code handed the host: every typed scalar's value, each
//              character argument's length and, where the host only reads it, its text;
//              the told lengths (LENGTH arguments) as i64
//   answer     what the host handed back: every argument it may write (scalars, texts with
//              their length, arrays with their element count), then the result (f32 for a
//              REAL routine, i32 for an INTEGER one)
//
// Arguments of kind HOST, whose type the host alone knows, are in neither part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "service_recording.h"
#include "trace_format.h"

namespace zel::trace {

inline std::uint32_t usable_length(std::int64_t length) {
    return length <= 0 ? 0u : static_cast<std::uint32_t>(std::min<std::int64_t>(length, largest_text));
}

inline std::size_t element_size(recorded::Kind kind) {
    return kind == recorded::Kind::double_precision || kind == recorded::Kind::double_array ? 8 : 4;
}

inline bool is_array(recorded::Kind kind) {
    return kind == recorded::Kind::integer_array || kind == recorded::Kind::real_array ||
           kind == recorded::Kind::double_array;
}

// How many elements of array argument i the host filled, by the table's extent.
inline std::uint32_t array_count(const recorded::Service& s, int i, void* const* arguments) {
    const int extent = s.arguments[i].extent;
    std::int64_t count = extent;
    if (extent < 0) {
        const void* holder = arguments[-1 - extent];
        std::int32_t value = 0;
        if (holder != nullptr) std::memcpy(&value, holder, 4);
        count = value;
    }
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, largest_array));
}

inline void encode_arguments(const recorded::Service& s, void* const* arguments, const std::int64_t* lengths,
                             Payload& out) {
    int character = 0;
    for (int i = 0; i < s.explicit_count; ++i) {
        const recorded::Argument& a = s.arguments[i];
        const void* p = arguments[i];
        if (a.kind == recorded::Kind::host) continue;
        if (a.kind == recorded::Kind::character) {
            const std::uint32_t length = usable_length(lengths[character++]);
            out.u32(length);
            if (a.read_only) out.raw(p, p ? length : 0);
        } else if (!is_array(a.kind)) {
            unsigned char value[8] = {};
            if (p != nullptr) std::memcpy(value, p, element_size(a.kind));
            out.raw(value, element_size(a.kind));
        } else if (a.read_only) {
            const std::uint32_t count = p ? array_count(s, i, arguments) : 0;
            out.u32(count);
            out.raw(p, count * element_size(a.kind));
        }
    }
    for (int j = 0; j < s.length_count; ++j) out.i64(lengths[character + j]);
}

inline void encode_answer(const recorded::Service& s, void* const* arguments, const std::int64_t* lengths,
                          Payload& out) {
    int character = 0;
    for (int i = 0; i < s.explicit_count; ++i) {
        const recorded::Argument& a = s.arguments[i];
        const void* p = arguments[i];
        if (a.kind == recorded::Kind::character) {
            const std::uint32_t length = p ? usable_length(lengths[character]) : 0;
            ++character;
            if (!a.read_only) out.text(p, length);
        } else if (a.kind == recorded::Kind::host || a.read_only) {
            continue;
        } else if (!is_array(a.kind)) {
            unsigned char value[8] = {};
            if (p != nullptr) std::memcpy(value, p, element_size(a.kind));
            out.raw(value, element_size(a.kind));
        } else {
            const std::uint32_t count = p ? array_count(s, i, arguments) : 0;
            out.u32(count);
            out.raw(p, count * element_size(a.kind));
        }
    }
}

// Writes a recorded answer into the arguments of a call like the recorded one: no text
// beyond the length the caller gives now, no element beyond what the recorded host wrote,
// and nothing where the value is already the answer's (a host that left an argument alone
// may have been handed a constant).
// False when the answer does not parse by the table.
inline void write_changed(void* to, const void* from, std::size_t size) {
    if (to != nullptr && from != nullptr && size != 0 && std::memcmp(to, from, size) != 0) std::memcpy(to, from, size);
}

inline bool apply_answer(const recorded::Service& s, void* const* arguments, const std::int64_t* lengths,
                         PayloadReader& in) {
    int character = 0;
    for (int i = 0; i < s.explicit_count; ++i) {
        const recorded::Argument& a = s.arguments[i];
        void* p = arguments[i];
        if (a.kind == recorded::Kind::character) {
            const std::uint32_t room = usable_length(lengths[character++]);
            if (a.read_only) continue;
            std::uint32_t length = 0;
            const unsigned char* text = in.text(length);
            write_changed(p, text, std::min(length, room));
        } else if (a.kind == recorded::Kind::host || a.read_only) {
            continue;
        } else if (!is_array(a.kind)) {
            const unsigned char* value = in.raw(element_size(a.kind));
            write_changed(p, value, element_size(a.kind));
        } else {
            const std::uint32_t count = in.u32();
            if (count > largest_array) return false;
            const unsigned char* values = in.raw(std::size_t{count} * element_size(a.kind));
            write_changed(p, values, std::size_t{count} * element_size(a.kind));
        }
    }
    return !in.failed();
}

}  // namespace zel::trace
