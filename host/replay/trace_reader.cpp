/*
 * Reads a trace strictly in order. open checks the header, then each next returns one record and
 * advances at_, the next record's offset, toward size_, the trace's length. A cut trace, one that
 * ends early or lacks an end record, is told apart from a damaged one, with a bad check, length or
 * kind or bytes after the end. records_ counts the records read, and the end record must repeat
 * that count.
 */
#include "replay/trace_reader.h"

#include <cstring>

#include "trace_format.h"

namespace zelhost {

namespace trace = zel::trace;

namespace {
std::string at_byte(std::uint64_t offset) { return "byte " + std::to_string(offset) + ": "; }
}  // namespace

bool TraceReader::open(std::string& message) {
    unsigned char header[trace::header_size];
    // A trace shorter than the header is read only as far as it goes, so its magic can still be
    // checked.
    const std::uint64_t have = size_ < sizeof header ? size_ : sizeof header;
    if (!in_.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(have))) {
        message = "the trace could not be read";
        return false;
    }
    // The magic is checked before the length, so a short file that is not a trace is reported as
    // such rather than as cut.
    if (have < sizeof(trace::magic) || std::memcmp(header, trace::magic, sizeof trace::magic) != 0) {
        message = at_byte(0) + "not a zelopen trace (it does not begin with ZELTRACE)";
        return false;
    }
    if (have < sizeof header) {
        message = at_byte(have) + "the trace is cut short inside its header";
        return false;
    }
    // The four bytes at 12 are a CRC over the first twelve; the version at 8 is read only after it
    // matches.
    if (trace::get_u32(header + 12) != trace::crc32(header, 12)) {
        message = at_byte(8) + "the header is damaged (its check does not match)";
        return false;
    }
    const std::uint32_t version = trace::get_u32(header + 8);
    if (version != trace::format_version) {
        message = at_byte(8) + "trace format " + std::to_string(version) + "; this zelhost reads format " +
                  std::to_string(trace::format_version) +
                  (version < trace::format_version ? " only: record the run again with this zelopen's recording build" : "");
        return false;
    }
    at_ = sizeof header;
    return true;
}

TraceReader::Next TraceReader::next(TraceRecord& record, std::string& message) {
    // The end is reported only once the end record was read and no bytes follow it.
    if (ended_ && at_ == size_) return Next::end;
    if (ended_) {
        message = at_byte(at_) + "bytes after the end record: the trace is damaged";
        return Next::damaged;
    }
    // A cut between two records leaves every record whole: only the end record tells.
    if (at_ == size_) {
        message = at_byte(at_) + "the trace is cut short: it has no end record (the recorded run did not end cleanly)";
        return Next::cut;
    }
    const std::uint64_t left = size_ - at_;
    record.offset = at_;
    unsigned char frame[5];
    if (left < trace::frame_size) {
        message = at_byte(at_) + "the trace is cut short: its last record is incomplete";
        return Next::cut;
    }
    if (!in_.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        message = at_byte(at_) + "the trace could not be read";
        return Next::damaged;
    }
    const std::uint32_t length = trace::get_u32(frame);
    // Rejected before resize, so a damaged length cannot ask for a huge buffer.
    if (length > trace::largest_payload) {
        message = at_byte(at_) + "a record of " + std::to_string(length) + " bytes, more than any trace holds: the record is damaged";
        return Next::damaged;
    }
    // Summed in 64 bits so a length near the 32-bit maximum cannot wrap.
    if (trace::frame_size + std::uint64_t{length} > left) {
        message = at_byte(at_) + "the trace is cut short: its last record needs " +
                  std::to_string(trace::frame_size + std::uint64_t{length}) + " bytes, " + std::to_string(left) +
                  " are left";
        return Next::cut;
    }
    record.kind = frame[4];
    record.payload.resize(length);
    unsigned char check[4];
    if (!in_.read(reinterpret_cast<char*>(record.payload.data()), length) ||
        !in_.read(reinterpret_cast<char*>(check), sizeof check)) {
        message = at_byte(at_) + "the trace could not be read";
        return Next::damaged;
    }
    // The check covers the frame and the payload, chained through crc32's third argument.
    std::uint32_t crc = trace::crc32(frame, sizeof frame);
    crc = trace::crc32(record.payload.data(), length, crc);
    if (trace::get_u32(check) != crc) {
        message = at_byte(at_) + "the record is damaged (its check does not match)";
        return Next::damaged;
    }
    if (trace::kind_name(record.kind) == nullptr) {
        message = at_byte(at_) + "a record of unknown kind " + std::to_string(record.kind);
        return Next::damaged;
    }
    if (record.kind == static_cast<std::uint8_t>(trace::Kind::end)) {
        trace::PayloadReader end(record.payload.data(), record.payload.size());
        const std::uint64_t count = end.u64();
        // The end payload must be exactly one 64-bit count equal to the records before it: a
        // module record, a binding, then the end must say 2.
        if (end.failed() || !end.at_end() || count != records_) {
            message = at_byte(at_) + "the end record counts " + std::to_string(count) + " records, the trace has " +
                      std::to_string(records_) + ": the trace is damaged";
            return Next::damaged;
        }
        ended_ = true;
    }
    ++records_;
    // at_ stays at the record's start until here, so every message above names where the record
    // begins.
    at_ += trace::frame_size + length;
    return Next::record;
}

}  // namespace zelhost
