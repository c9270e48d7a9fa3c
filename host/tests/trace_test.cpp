// The trace reader against traces built here: whole, cut at every byte, damaged, and with
// lengths no file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "replay/replay_command.h"
#include "service_table.h"
#include "trace_format.h"
#include "trace_writer.h"

namespace {

namespace trace = zel::trace;

std::string record(trace::Kind kind, const trace::Payload& payload) {
    const auto bytes = payload.framed(kind);
    return std::string(bytes.begin(), bytes.end());
}

// A header, a module, a call with one service call and a line of output, the call's end and
// the trace's: offsets 0, 16, 52, 78, 117, 140, 181 (the end record), 198 bytes in all.
std::string small_trace(std::uint64_t records = 5) {
    unsigned char header[trace::header_size];
    trace::write_header(header);
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    trace::Payload module;
    module.text("linux", 5);
    module.text("/m/zelopen.so", 13);
    module.u8(1);
    bytes += record(trace::Kind::module, module);
    trace::Payload call;
    call.u8(1);
    call.f64(20.0);
    call.i32(1);
    call.u32(0x1FFFFu & ~(1u << 4));  // argument 5 a null address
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
    trace::Payload output;
    output.text("heater on\n", 10);
    bytes += record(trace::Kind::output, output);
    trace::Payload end;
    end.u32(1);
    end.i32(8);
    end.f64(300.0);
    end.f32(0.0f);
    end.f64(300.0);
    end.f32(12.5f);
    bytes += record(trace::Kind::call_end, end);
    trace::Payload closing;
    closing.u64(records);
    bytes += record(trace::Kind::end, closing);
    return bytes;
}

TEST(Trace, WholeTraceReadsAsText) {
    std::string text;
    EXPECT_EQ(zelhost::dump_trace(small_trace(), text), 0);
    EXPECT_EQ(text,
              "zelopen trace, format 2\n"
              "16 module platform=\"linux\" path=\"/m/zelopen.so\" output=captured\n"
              "52 call USER1 t=20 flag=1 null=5\n"
              "78 service GENERICINDEX sequence=0 identifier=0 third=0 -> identifier=0 third=3\n"
              "117 output \"heater on\\x0A\"\n"
              "140 call_end positions=1 8:T=300,Q=0>12.5\n"
              "181 end records=5\n");
}

// Cut anywhere, the records before the cut are read and the cut is said, never more: a cut
// between two records too, which only the missing end record tells.
TEST(Trace, CutAnywhereKeepsTheCompleteRecords) {
    const std::string whole = small_trace();
    ASSERT_EQ(whole.size(), 198u);
    const std::size_t ends[] = {16, 52, 78, 117, 140, 181, whole.size()};
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        std::string text;
        const int status = zelhost::dump_trace(whole.substr(0, size), text);
        std::size_t complete = 0;
        bool between = false;
        for (std::size_t end : ends) {
            complete += end <= size;
            between = between || end == size;
        }
        const bool whole_trace = size == whole.size();
        EXPECT_EQ(status, whole_trace ? 0 : 1) << size;
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        // Without a header, the error alone; else the format line, one per complete record
        // after the header, and the error unless the trace is whole.
        EXPECT_EQ(lines, complete == 0 ? 1 : complete + (whole_trace ? 0 : 1)) << size << "\n" << text;
        if (size > 16 && !between) EXPECT_NE(text.find("the trace is cut short: its last record"), std::string::npos) << size << "\n" << text;
        if (size >= 16 && between && !whole_trace)
            EXPECT_NE(text.find("byte " + std::to_string(size) + ": the trace is cut short: it has no end record"),
                      std::string::npos)
                << size << "\n" << text;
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
        {"a payload byte", 60, 0x55, "byte 52: the record is damaged (its check does not match)"},
        {"a length beyond the file", 79, 0x7F, "byte 78: the trace is cut short: its last record needs 32551 bytes, 120 are left"},
        {"a length no trace holds", 81, 0x7F, "byte 78: a record of 2130706462 bytes, more than any trace holds"},
        {"a kind", 82, 0x0C, "byte 78: the record is damaged"},
        {"a check", 116, 0x00, "byte 78: the record is damaged"},
    };
    for (const Damage& d : cases) {
        std::string bytes = small_trace();
        bytes[d.at] = static_cast<char>(d.value == static_cast<unsigned char>(bytes[d.at]) ? d.value ^ 1 : d.value);
        std::string text;
        EXPECT_EQ(zelhost::dump_trace(bytes, text), 1) << d.name;
        EXPECT_NE(text.find(d.said), std::string::npos) << d.name << "\n" << text;
    }
}

// An end record that miscounts, or records after it, are damage; a trace of an older format
// is refused by name.
TEST(Trace, EndRecordIsChecked) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"miscounted", small_trace(4), "byte 181: the end record counts 4 records, the trace has 5: the trace is damaged"},
        {"a record after the end", small_trace() + small_trace().substr(117, 23), "byte 198: bytes after the end record"},
        {"format 1", small_trace().substr(0, 16), "byte 8: trace format 1; this zelhost reads format 2 only"},
    };
    unsigned char old[trace::header_size];
    trace::write_header(old);
    trace::put_u32(old + 8, 1);
    trace::put_u32(old + 12, trace::crc32(old, 12));
    cases[2].bytes.assign(reinterpret_cast<const char*>(old), sizeof old);
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(zelhost::dump_trace(c.bytes, text), 1) << c.name;
        EXPECT_NE(text.find(c.said), std::string::npos) << c.name << "\n" << text;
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

// The writer both recorders share: the positions a service call names are kept from then on,
// output longer than one record's text goes in pieces, and a trace finished inside a call
// has no end record.
TEST(Trace, WriterKeepsPositionsSplitsOutputAndEndsCleanly) {
    for (const bool inside_call : {false, true}) {
        const std::string path = std::string("trace_test_writer_") + (inside_call ? "cut" : "whole") + ".trace";
        {
            trace::Writer writer;
            ASSERT_TRUE(writer.open(path, false));
            writer.start("/m/zelopen.so", true);
            bool bound[zel::service_count] = {};
            bound[zel::service_NAMAR] = true;
            writer.binding(bound);
            double t[3] = {280.0, 290.0, 300.0};
            float q[3] = {0.0f, 0.0f, 0.0f};
            writer.begin_call(trace::Entry::user1, t, q, 10.0, 1, 0x1FFFFu);
            char group[] = "HEATERS";
            std::int32_t positions[2] = {3, 1}, count = 0;
            void* arguments[] = {group, positions, &count};
            const std::int64_t lengths[] = {7};
            writer.service_begin(zel::service_NAMAR, arguments, lengths);
            count = 2;
            writer.service_end(0, 0.0f);
            q[2] = 5.0f;
            const std::string written(trace::largest_text + 3, 'x');
            writer.output(written.data(), written.size());
            writer.end_call();
            if (inside_call) writer.begin_call(trace::Entry::userf, nullptr, nullptr, 0.0, 0, 0u);
            writer.finish();
            EXPECT_FALSE(writer.failed());
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::remove(path.c_str());
        std::string text;
        EXPECT_EQ(zelhost::dump_trace(bytes, text), inside_call ? 1 : 0);
        EXPECT_NE(text.find(" call_end positions=2 3:T=300,Q=0>5 1:T=280,Q=0\n"), std::string::npos) << text;
        std::size_t pieces = 0;
        for (std::size_t at = text.find(" output \"xxx"); at != std::string::npos; at = text.find(" output \"xxx", at + 1)) ++pieces;
        EXPECT_EQ(pieces, 2u);
        EXPECT_NE(text.find(" output \"xxx\"\n"), std::string::npos);
        if (inside_call) {
            EXPECT_NE(text.find(" call USERF t=0 flag=0 null=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\n"), std::string::npos) << text;
            EXPECT_NE(text.find("no end record"), std::string::npos);
        } else {
            EXPECT_NE(text.find(" end records=7\n"), std::string::npos) << text;
        }
    }
}

}  // namespace
