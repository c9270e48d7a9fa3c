// The trace reader against traces built here: whole, cut at every byte, damaged, and with
// lengths no file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "replay/replay_command.h"
#include "trace_format.h"

namespace {

namespace trace = zel::trace;

std::string record(trace::Kind kind, const trace::Payload& payload) {
    const auto bytes = payload.framed(kind);
    return std::string(bytes.begin(), bytes.end());
}

// A header, a module, a call with one service call, and its end: offsets 0, 16, 51, 73, 112.
std::string small_trace() {
    unsigned char header[trace::header_size];
    trace::write_header(header);
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    trace::Payload module;
    module.text("linux", 5);
    module.text("/m/zelopen.so", 13);
    bytes += record(trace::Kind::module, module);
    trace::Payload call;
    call.u8(1);
    call.f64(20.0);
    call.i32(1);
    bytes += record(trace::Kind::call, call);
    trace::Payload service, arguments, answer;
    arguments.i32(0);
    arguments.i32(0);
    arguments.i32(0);
    answer.i32(0);
    answer.i32(3);
    service.u16(37);  // GENERICINDEX
    service.text(arguments.bytes().data(), static_cast<std::uint32_t>(arguments.bytes().size()));
    service.text(answer.bytes().data(), static_cast<std::uint32_t>(answer.bytes().size()));
    bytes += record(trace::Kind::service, service);
    trace::Payload end;
    end.u32(1);
    end.i32(8);
    end.f64(300.0);
    end.f32(0.0f);
    end.f64(300.0);
    end.f32(12.5f);
    bytes += record(trace::Kind::call_end, end);
    return bytes;
}

TEST(Trace, WholeTraceReadsAsText) {
    std::string text;
    EXPECT_EQ(zelhost::dump_trace(small_trace(), text), 0);
    EXPECT_EQ(text,
              "zelopen trace, format 1\n"
              "16 module platform=\"linux\" path=\"/m/zelopen.so\"\n"
              "51 call USER1 t=20 flag=1\n"
              "73 service GENERICINDEX sequence=0 identifier=0 third=0 -> identifier=0 third=3\n"
              "112 call_end positions=1 8:T=300,Q=0>12.5\n");
}

// Cut anywhere, the records before the cut are read and the cut is said, never more. A cut
// between two records leaves a shorter trace that reads to its end.
TEST(Trace, CutAnywhereKeepsTheCompleteRecords) {
    const std::string whole = small_trace();
    const std::size_t ends[] = {16, 51, 73, 112, whole.size()};
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        std::string text;
        const int status = zelhost::dump_trace(whole.substr(0, size), text);
        std::size_t complete = 0;
        bool between = false;
        for (std::size_t end : ends) {
            complete += end <= size;
            between = between || end == size;
        }
        EXPECT_EQ(status, between ? 0 : 1) << size;
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // Without a header, the error alone; else the format line, one per complete record
        // after the header, and the error unless the cut fell between records.
        EXPECT_EQ(lines, complete == 0 ? 1 : complete + (between ? 0 : 1)) << size << "\n" << text;
        if (size > 16 && !between) EXPECT_NE(text.find("cut short"), std::string::npos) << size << "\n" << text;
    }
}

struct Damage {
    const char* name;
    std::size_t at;
    unsigned char value;
    const char* said;
};

TEST(Trace, DamageIsNamedByItsOffset) {
    const Damage cases[] = {
        {"magic", 0, 'X', "byte 0: not a zelopen trace"},
        {"version", 8, 2, "byte 8: the header is damaged"},
        {"a payload byte", 60, 0x55, "byte 51: the record is damaged (its check does not match)"},
        {"a length beyond the file", 74, 0x7F, "byte 73: the trace is cut short: its last record needs 32551 bytes, 80 are left"},
        {"a length no trace holds", 76, 0x7F, "byte 73: a record of 2130706462 bytes, more than any trace holds"},
        {"a kind", 77, 0x09, "byte 73: the record is damaged"},
        {"a check", 111, 0x00, "byte 73: the record is damaged"},
    };
    for (const Damage& d : cases) {
        std::string bytes = small_trace();
        bytes[d.at] = static_cast<char>(d.value == static_cast<unsigned char>(bytes[d.at]) ? d.value ^ 1 : d.value);
        std::string text;
        EXPECT_EQ(zelhost::dump_trace(bytes, text), 1) << d.name;
        EXPECT_NE(text.find(d.said), std::string::npos) << d.name << "\n" << text;
    }
}

// A record that claims 4 GiB is refused from its frame, before anything is allocated.
TEST(Trace, HugeLengthIsRefusedUnread) {
    std::string bytes = small_trace().substr(0, 16);
    bytes += std::string("\xFF\xFF\xFF\xFF\x05", 5) + std::string(16, '\0');
    std::string text;
    EXPECT_EQ(zelhost::dump_trace(bytes, text), 1);
    EXPECT_NE(text.find("byte 16: a record of 4294967295 bytes, more than any trace holds"), std::string::npos) << text;
}

// A record whose payload does not hold what its kind says is an error, not a guess.
TEST(Trace, ShortPayloadIsAnError) {
    std::string bytes = small_trace().substr(0, 16);
    trace::Payload call;
    call.u8(1);
    bytes += record(trace::Kind::call, call);
    std::string text;
    EXPECT_EQ(zelhost::dump_trace(bytes, text), 1);
    EXPECT_NE(text.find("byte 16: the record does not hold what its kind says"), std::string::npos) << text;
}

}  // namespace
