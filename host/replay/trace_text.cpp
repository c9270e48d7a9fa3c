/*
 * Turns one trace record into a single line of text by decoding its payload field by field with a
 * trace::PayloadReader, in the layout its kind calls for. Service and block names come from tables
 * expanded from the .def files by X-macros. trace_record_text starts every line with the record's
 * offset and kind name. For a service record it passes the argument bytes and the answer bytes to
 * service_part_text, which follows the recorded::services description of that slot. A failed read
 * or leftover bytes mark the line as not parsing and make the result false.
 */
#include "replay/trace_text.h"

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "service_codec.h"
#include "service_table.h"
#include "text/format.h"

namespace zelhost {

namespace trace = zel::trace;
namespace recorded = zel::recorded;

namespace {

// One name for each ZEL_SERVICE entry, in the .def file's order; the code indexes it by slot only
// after checking the slot against zel::service_count.
const char* const service_names[] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) #NAME,
#include "service_table.def"
#undef ZEL_SERVICE
};

// Expanded from the same zelopen_blocks.def entries in the same order as block_sizes, so one block
// number indexes both arrays.
const char* const block_names[] = {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) #NAME,
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};
const std::size_t block_sizes[] = {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) size,
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};
// Derived from the array, so it follows the .def file; a recorded block number at or above it is
// rejected before any lookup.
constexpr int block_count = sizeof block_sizes / sizeof block_sizes[0];

}  // namespace

// Text as a quoted C-like string: printable ASCII as it is, everything else escaped.
std::string trace_quoted(const unsigned char* bytes, std::size_t size) {
    // A quote or backslash gets a backslash in front of it, and any byte outside 0x20..0x7E
    // becomes a four-character \xHH escape (a newline, 0x0A, gives \x0A), so the result is
    // printable ASCII only.
    std::string out = "\"";
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Four characters and the terminator; %02X of an unsigned char never prints more than
            // two digits.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out + "\"";
}

namespace {

std::string quoted(const unsigned char* bytes, std::size_t size) { return trace_quoted(bytes, size); }

// Reads one value at the width its kind implies: a 32-bit integer, a 32-bit float for real kinds,
// and a 64-bit double for any other kind; an array kind reads one element per call.
std::string number(trace::PayloadReader& in, recorded::Kind kind) {
    switch (kind) {
        case recorded::Kind::integer:
        case recorded::Kind::integer_array: return std::to_string(in.i32());
        case recorded::Kind::real:
        case recorded::Kind::real_array: return shortest(in.f32());
        default: return shortest(in.f64());
    }
}

// FNV-1a, enough to tell two block images apart in a diff.
std::string fingerprint(const unsigned char* bytes, std::size_t size) {
    // The 64-bit FNV-1a offset basis and prime; the hash prints as 16 zero-padded hex digits,
    // which fill text[17] with its terminator.
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

// The slot must index recorded::services, which the caller checks. The payload must hold exactly
// the fields this walk reads, in this order; a short or overlong one gets " (does not parse)"
// appended.
std::string service_part_text(int slot, const unsigned char* data, std::size_t size, bool answer) {
    const recorded::Service& s = recorded::services[slot];
    trace::PayloadReader in(data, size);
    std::string out;
    auto field = [&out](const char* name, const std::string& value) {
        if (!out.empty()) out += ' ';
        out += name;
        out += '=';
        out += value;
    };
    for (int i = 0; i < s.explicit_count; ++i) {
        const recorded::Argument& a = s.arguments[i];
        if (a.kind == recorded::Kind::host) continue;
        if (answer && a.read_only) continue;
        // A character argument in the answer is length-prefixed text. In the arguments, only a
        // read-only one carries bytes; any other records just its length, shown as a count.
        if (a.kind == recorded::Kind::character) {
            std::uint32_t length = 0;
            if (answer) {
                const unsigned char* text = in.text(length);
                field(a.name, quoted(text, length));
            } else {
                length = in.u32();
                // After a failed read, nothing is quoted (length 0) instead of length bytes.
                field(a.name, a.read_only ? quoted(in.raw(length), in.failed() ? 0 : length)
                                          : "(" + std::to_string(length) + " characters)");
            }
        } else if (!trace::is_array(a.kind)) {
            field(a.name, number(in, a.kind));
        } else if (answer || a.read_only) {
            const std::uint32_t count = in.u32();
            std::string values = "[";
            // Stops at the first failed read, so a corrupt count in the billions ends at once
            // rather than looping over absent data.
            for (std::uint32_t k = 0; k < count && !in.failed(); ++k) values += (k ? " " : "") + number(in, a.kind);
            field(a.name, values + "]");
        }
    }
    // The arguments end with one 64-bit length per length_count, each printed as length=N.
    if (!answer)
        for (int j = 0; j < s.length_count; ++j) field("length", std::to_string(in.i64()));
    // Result letter 'R' reads a 32-bit float and 'I' a 32-bit integer; any other letter reads
    // nothing.
    if (answer && s.result == 'R') field("result", shortest(in.f32()));
    if (answer && s.result == 'I') field("result", std::to_string(in.i32()));
    if (in.failed() || !in.at_end()) return out + " (does not parse)";
    return out;
}

// Every case reads its kind's layout, and the single check after the switch catches a short or
// overlong payload for all of them. A kind outside the switch reads nothing, so it passes only
// with an empty payload.
bool trace_record_text(const TraceRecord& record, std::string& line) {
    trace::PayloadReader in(record.payload.data(), record.payload.size());
    line = std::to_string(record.offset) + " " + trace::kind_name(record.kind);
    switch (static_cast<trace::Kind>(record.kind)) {
        case trace::Kind::module: {
            std::uint32_t a = 0, b = 0;
            const unsigned char* platform = in.text(a);
            line += " platform=" + quoted(platform, a);
            const unsigned char* path = in.text(b);
            line += " path=" + quoted(path, b);
            line += std::string(" output=") + (in.u8() ? "captured" : "not-captured");
            break;
        }
        case trace::Kind::binding: {
            const std::uint32_t count = in.u32();
            std::string missing;
            int bound = 0;
            // The loop ends at the first failed read. bound counts every set flag, but names are
            // looked up only for indexes inside the table.
            for (std::uint32_t i = 0; i < count && !in.failed(); ++i) {
                const bool is_bound = in.u8() != 0;
                bound += is_bound;
                if (!is_bound && i < static_cast<std::uint32_t>(zel::service_count))
                    missing += std::string(missing.empty() ? "" : ",") + service_names[i];
            }
            // With more routines than the table holds, the line reports only the excess count and
            // returns false; the bound and missing lists are not shown.
            if (count > static_cast<std::uint32_t>(zel::service_count))
                return (line += " (" + std::to_string(count) + " routines, more than this table's " +
                                std::to_string(zel::service_count) + ")"),
                       false;
            line += " bound=" + std::to_string(bound) + " missing=" + (missing.empty() ? "-" : missing);
            break;
        }
        case trace::Kind::block_in:
        case trace::Kind::block_out: {
            const int block = in.u8();
            const std::uint32_t first = in.u32();
            std::uint32_t size = 0;
            const unsigned char* bytes = in.text(size);
            // block comes from a u8 and cannot be negative. first is widened to 64 bits so
            // first+size cannot wrap: with first=0xFFFFFFF0 and size=0x20, a 32-bit sum would be
            // 0x10 and pass.
            if (block >= block_count || std::uint64_t{first} + size > block_sizes[block])
                return (line += " (no such block, or bytes beyond it)"), false;
            line += std::string(" ") + block_names[block];
            // An empty range means the block was unchanged. Otherwise first=8 and size=4 print
            // bytes=8..11 with the hash of those four bytes.
            if (size == 0)
                line += " same";
            else
                line += " bytes=" + std::to_string(first) + ".." + std::to_string(first + size - 1) + " changed=" + fingerprint(bytes, size);
            break;
        }
        case trace::Kind::call: {
            const int entry = in.u8();
            const double time = in.f64();
            const int flag = in.i32();
            const std::uint32_t present = in.u32();
            line += std::string(entry == 1 ? " USER1" : entry == 2 ? " USERF" : " ?") + " t=" + shortest(time) +
                    " flag=" + std::to_string(flag) + " null=";
            // The argument positions that were null addresses.
            std::string nulls;
            // Bit i of present set means argument i+1 had an address; with entry 1 and
            // present=0x1FFFF, all 17 bits are set and the line shows null=-.
            const int arguments = entry == 2 ? 18 : 17;
            for (int i = 0; i < arguments; ++i)
                if (!(present >> i & 1u)) nulls += (nulls.empty() ? "" : ",") + std::to_string(i + 1);
            line += nulls.empty() ? "-" : nulls;
            // An unknown entry still gets its line, with "?", but returns false before the payload
            // check, so no reason is appended.
            if (entry != 1 && entry != 2) return false;
            break;
        }
        case trace::Kind::service: {
            const int slot = in.u16();
            if (slot >= zel::service_count) return (line += " (no such routine)"), false;
            std::uint32_t a = 0, b = 0;
            const unsigned char* arguments = in.text(a);
            const unsigned char* answer = in.text(b);
            // A failed read skips the service text; the check after the switch then marks the
            // line.
            if (in.failed()) break;
            line += std::string(" ") + service_names[slot] + " " + service_part_text(slot, arguments, a, false) +
                    " -> " + service_part_text(slot, answer, b, true);
            break;
        }
        case trace::Kind::output: {
            std::uint32_t size = 0;
            const unsigned char* bytes = in.text(size);
            line += " " + quoted(bytes, size);
            break;
        }
        case trace::Kind::end: {
            line += " records=" + std::to_string(in.u64());
            break;
        }
        case trace::Kind::call_end: {
            // Each position holds a before and after value pair (a double and a float), printed as
            // before>after when they differ. NaN never compares equal, and isnan makes sure a NaN
            // after-value always gets the arrow.
            const std::uint32_t count = in.u32();
            line += " positions=" + std::to_string(count);
            for (std::uint32_t i = 0; i < count && !in.failed(); ++i) {
                const std::int32_t p = in.i32();
                const double tb = in.f64();
                const float qb = in.f32();
                const double ta = in.f64();
                const float qa = in.f32();
                line += " " + std::to_string(p) + ":T=" + shortest(tb) + (ta != tb || std::isnan(ta) ? ">" + shortest(ta) : "") +
                        ",Q=" + shortest(qb) + (qa != qb || std::isnan(qa) ? ">" + shortest(qa) : "");
            }
            break;
        }
    }
    // Runs after every case that breaks out of the switch, so it covers truncated payloads and
    // trailing bytes alike.
    if (in.failed() || !in.at_end()) {
        line += " (the payload does not hold what its kind says)";
        return false;
    }
    return true;
}

}  // namespace zelhost
