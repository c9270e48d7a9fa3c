/*
 * Replays a trace through a loaded module and reports the first divergence. replay_trace reads the
 * records in order. The module record picks the module, and a binding sets the bound routines and
 * initializes the module. Block records rebuild each block's image and either hand it to the
 * module or compare it with the module's. A call record reads ahead to its end before the module
 * is called. During the call, answer serves each service call from that call's recorded ones. The
 * first mismatch is kept in state.difference, and the replay stops with it.
 */
#include "replay/replay.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "output_capture.h"
#include "replay/trace_reader.h"
#include "replay/trace_text.h"
#include "run/module.h"
#include "service/host_services.h"
#include "service_codec.h"
#include "service_table.h"
#include "text/format.h"

namespace zelhost {

namespace trace = zel::trace;
namespace fs = std::filesystem;

namespace {

// Each routine's upper-case name from the service table, indexed by slot, used only in messages.
const char* const service_names[] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) #NAME,
#include "service_table.def"
#undef ZEL_SERVICE
};

// The call under way, as the service answers see it. One replay runs at a time.
struct CallState {
    std::string where;  // "call 3 (USER1 at t = 20 s)"
    // The current call's recorded service records; null between calls, when answer serves nothing.
    const std::vector<TraceRecord>* services = nullptr;
    // Index of the next recorded service call to match; after the call, the number of records
    // used.
    std::size_t next = 0;
    bool bound[zel::service_count] = {};
    // The first difference found; once set, answer declines every call and no later difference
    // replaces it.
    std::string difference;
};
CallState state;

// Drops the line's first field, the record's byte offset, leaving its kind and fields.
std::string text_of(const TraceRecord& record) {
    std::string line;
    trace_record_text(record, line);
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

// Matches one service call against the next recorded one by its encoded argument bytes. On a match
// it writes the recorded answer into the module's arguments and returns the recorded result. Every
// other path returns a default ServiceResult.
ServiceResult answer(int slot, void* const* arguments, const std::int64_t* lengths) {
    ServiceResult result;
    // An unbound routine did nothing in the recorded run, and is not in the trace.
    if (!state.bound[slot] || !state.difference.empty() || state.services == nullptr) return result;
    const zel::recorded::Service& s = zel::recorded::services[slot];
    trace::Payload now;
    trace::encode_arguments(s, arguments, lengths, now);
    const std::string asked = std::string(service_names[slot]) + " " +
                              service_part_text(slot, now.bytes().data(), now.bytes().size(), false);
    if (state.next >= state.services->size()) {
        state.difference = state.where + ": the module called " + asked + ", where the trace has no further service call";
        return result;
    }
    const TraceRecord& record = (*state.services)[state.next++];
    trace::PayloadReader in(record.payload.data(), record.payload.size());
    // A service record holds the slot, the encoded arguments and the encoded answer, in that
    // order.
    const int recorded_slot = in.u16();
    std::uint32_t argument_size = 0, answer_size = 0;
    const unsigned char* recorded_arguments = in.text(argument_size);
    const unsigned char* recorded_answer = in.text(answer_size);
    // Arguments must match byte for byte, so even one differing bit of a real input counts.
    if (recorded_slot != slot || argument_size != now.bytes().size() ||
        (argument_size && std::memcmp(recorded_arguments, now.bytes().data(), argument_size) != 0)) {
        state.difference = state.where + ", service call " + std::to_string(state.next) + ": the module called " + asked +
                           "\n  the trace has " + text_of(record);
        return result;
    }
    trace::PayloadReader reply(recorded_answer, answer_size);
    // apply_answer writes the recorded outputs into the module's arguments; false means the answer
    // bytes do not fit the routine.
    if (!trace::apply_answer(s, arguments, lengths, reply)) {
        state.difference = state.where + ": byte " + std::to_string(record.offset) + ": the recorded answer does not parse";
        return result;
    }
    // The routine's result kind picks what is read after the outputs: 'R' a float, 'I' a 32-bit
    // integer, otherwise nothing.
    if (s.result == 'R') result.real = reply.f32();
    if (s.result == 'I') result.integer = reply.i32();
    return result;
}

std::string bits_text(double value) { return shortest(value); }

// The line of text around byte at, quoted, with its line end.
std::string line_at(const std::string& text, std::size_t at) {
    // Clamps at to the text and walks back to its line's start. For "ab\ncd\n" and at 4, from is 3
    // and to is 6, giving "cd\n".
    std::size_t from = at > text.size() ? text.size() : at;
    while (from > 0 && text[from - 1] != '\n') --from;
    std::size_t to = text.find('\n', at);
    to = to == std::string::npos ? text.size() : to + 1;
    const std::string line = text.substr(from, to - from);
    return line.empty() ? "nothing" : trace_quoted(reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

// The first byte where what the module wrote and what the trace has part, said with the
// line each has there; empty when they are the same.
std::string output_difference(const std::string& now, const std::string& recorded) {
    if (now == recorded) return {};
    std::size_t at = 0;
    while (at < now.size() && at < recorded.size() && now[at] == recorded[at]) ++at;
    return "its standard output differs at byte " + std::to_string(at) + " of the call's: the module wrote " +
           line_at(now, at) + ", the trace has " + line_at(recorded, at);
}

}  // namespace

// Failed for an unreadable or malformed trace or a module that does not load; different at the
// first mismatch.
ReplayResult replay_trace(const std::string& trace_path, const std::string& module_path) {
    ReplayResult result;
    std::error_code failure;
    // The size bounds every read of the reader, so it can tell a cut trace from a whole one.
    const auto size = fs::file_size(fs::u8path(trace_path), failure);
    std::ifstream in(fs::u8path(trace_path), std::ios::binary);
    if (failure || !in) {
        result.message = trace_path + ": the trace cannot be read";
        return result;
    }
    TraceReader reader(in, size);
    std::string message;
    if (!reader.open(message)) {
        result.message = trace_path + ": " + message;
        return result;
    }
    TraceRecord record;
    auto fail = [&](const std::string& why) {
        result.verdict = ReplayVerdict::failed;
        result.message = trace_path + ": " + why;
        return result;
    };
    // The first record must be the module record; a reader error keeps its own message.
    if (reader.next(record, message) != TraceReader::Next::record || record.kind != static_cast<std::uint8_t>(trace::Kind::module))
        return fail(message.empty() ? "the trace does not begin with its module" : message);
    std::string path = module_path;
    bool output_recorded = false;
    {
        // Module payload: a text skipped here, the recorded module path, then a byte saying
        // whether standard output was captured.
        trace::PayloadReader p(record.payload.data(), record.payload.size());
        std::uint32_t a = 0, b = 0;
        p.text(a);
        const unsigned char* named = p.text(b);
        output_recorded = p.u8() != 0;
        std::error_code missing;
        const std::string recorded(reinterpret_cast<const char*>(named ? named : reinterpret_cast<const unsigned char*>("")), b);
        // A given module_path always wins; the recorded path is used only if it names a regular
        // file now.
        if (path.empty()) path = !recorded.empty() && fs::is_regular_file(fs::u8path(recorded), missing) ? recorded : default_module_path();
    }
    const LoadResult loaded = load_module(path);
    if (!loaded.module) return fail(loaded.error);
    const Module module = *loaded.module;

    // Each block's image as the trace knows it; records carry only a changed byte range, applied
    // over the previous image.
    std::vector<unsigned char> last[block_count];
    long calls = 0, service_calls = 0;
    std::vector<TraceRecord> services;
    // Installed before any binding, so service calls made during initialize reach answer and get
    // default answers.
    answer_services_with(&answer);
    for (;;) {
        const TraceReader::Next next = reader.next(record, message);
        if (next == TraceReader::Next::end) break;
        if (next != TraceReader::Next::record) return fail(message);
        trace::PayloadReader p(record.payload.data(), record.payload.size());
        const auto kind = static_cast<trace::Kind>(record.kind);
        if (kind == trace::Kind::binding) {
            // Binding payload: a count, then one byte per routine saying whether it was bound.
            const std::uint32_t count = p.u32();
            // Routines are only ever added at the table's end: a trace from a host of an older
            // table binds its own, and the ones added since are not bound on replay.
            if (count > static_cast<std::uint32_t>(zel::service_count))
                return fail("byte " + std::to_string(record.offset) + ": a binding of " + std::to_string(count) +
                            " routines, more than the " + std::to_string(zel::service_count) +
                            " this build's table has: the trace comes from a newer one");
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(zel::service_count); ++i)
                state.bound[i] = i < count && p.u8() != 0;
            module.initialize();
        } else if (kind == trace::Kind::block_in || kind == trace::Kind::block_out) {
            // Block payload: block number, the offset of the first changed byte, and the changed
            // bytes.
            const std::size_t block = p.u8();
            const std::uint32_t first = p.u32();
            std::uint32_t changed = 0;
            const unsigned char* image = p.text(changed);
            if (block >= block_count) return fail("byte " + std::to_string(record.offset) + ": no such block");
            const std::size_t bytes = block_shapes[block].size;
            // Summed in 64 bits so a large first plus length cannot wrap past the check; a short
            // payload also fails here.
            if (p.failed() || std::uint64_t{first} + changed > bytes)
                return fail("byte " + std::to_string(record.offset) + ": the block's bytes lie beyond it");
            // A block's first record starts from a zeroed image of the block's size.
            if (last[block].size() != bytes) last[block].assign(bytes, 0);
            if (changed) std::memcpy(last[block].data() + first, image, changed);
            if (kind == trace::Kind::block_in) {
                // A real block goes to the module as the bits of its first four bytes, any other
                // as the whole image.
                if (block_shapes[block].real) {
                    std::uint32_t bits;
                    std::memcpy(&bits, last[block].data(), 4);
                    module.init_bits[block](bits);
                } else {
                    module.init_image[block](last[block].data());
                }
            } else {
                std::vector<unsigned char> area(bytes);
                module.get_data[block](area.data());
                // The module's whole block is compared, not just the changed range.
                if (area != last[block]) {
                    std::size_t at = 0;
                    while (area[at] == last[block][at]) ++at;
                    result.verdict = ReplayVerdict::different;
                    result.message = "after call " + std::to_string(calls) + ", GetData_" + block_shapes[block].name + ": byte " +
                                     std::to_string(at) + " of the block is " + std::to_string(area[at]) + ", the trace has " +
                                     std::to_string(last[block][at]);
                    answer_services_with(nullptr);
                    return result;
                }
            }
        } else if (kind == trace::Kind::call) {
            const int entry = p.u8();
            double time = p.f64();
            std::int32_t flag = p.i32();
            const std::uint32_t present = p.u32();
            ++calls;
            state.where = "call " + std::to_string(calls) + " (" + (entry == 2 ? "USERF" : "USER1") + " at t = " + shortest(time) + " s)";
            // The call's service records and its end, read before the module is called.
            services.clear();
            std::string recorded_output;
            TraceRecord end;
            for (;;) {
                const TraceReader::Next n = reader.next(end, message);
                if (n == TraceReader::Next::end)
                    return fail("the trace ends inside " + state.where + ": the recorded run stopped there");
                if (n != TraceReader::Next::record) return fail(message + " (inside " + state.where + ")");
                if (end.kind == static_cast<std::uint8_t>(trace::Kind::service)) {
                    services.push_back(std::move(end));
                    end = TraceRecord();
                    continue;
                }
                if (end.kind == static_cast<std::uint8_t>(trace::Kind::output)) {
                    trace::PayloadReader o(end.payload.data(), end.payload.size());
                    std::uint32_t size = 0;
                    const unsigned char* bytes = o.text(size);
                    if (o.failed() || !o.at_end()) return fail("byte " + std::to_string(end.offset) + ": the output record does not parse");
                    recorded_output.append(reinterpret_cast<const char*>(bytes), size);
                    continue;
                }
                if (end.kind == static_cast<std::uint8_t>(trace::Kind::call_end)) break;
                return fail("byte " + std::to_string(end.offset) + ": a " + trace::kind_name(end.kind) + " record inside " + state.where);
            }
            trace::PayloadReader e(end.payload.data(), end.payload.size());
            // call_end payload: a count, then per node its position, temperature and load before
            // the call, then both after it, 28 bytes each.
            const std::uint32_t count = e.u32();
            // Checked before allocating, so a damaged count cannot ask for a huge vector.
            if (std::uint64_t{count} * 28 > e.remaining()) return fail("byte " + std::to_string(end.offset) + ": the call's end is cut");
            struct Known {
                std::int32_t position;
                double t_before, t_after;
                float q_before, q_after;
            };
            std::vector<Known> known(count);
            std::int32_t highest = 0;
            for (Known& k : known) {
                k.position = e.i32();
                k.t_before = e.f64();
                k.q_before = e.f32();
                k.t_after = e.f64();
                k.q_after = e.f32();
                // Positions count from 1 and are capped at 2^24, which bounds the arrays built
                // from the highest one.
                if (k.position < 1 || k.position > (1 << 24)) return fail("byte " + std::to_string(end.offset) + ": a node position out of range");
                highest = std::max(highest, k.position);
            }
            // Positions the trace does not know: temperatures NaN, loads 0.
            std::vector<double> t(static_cast<std::size_t>(highest) + 1, std::numeric_limits<double>::quiet_NaN());
            std::vector<float> q(static_cast<std::size_t>(highest) + 1, 0.0f);
            for (const Known& k : known) {
                // Position p goes to index p - 1.
                t[k.position - 1] = k.t_before;
                q[k.position - 1] = k.q_before;
            }
            // Eighteen argument buffers of 4096 bytes, kept across calls but zeroed again before
            // each.
            static std::vector<unsigned char> scratch[18];
            void* a[18];
            for (int i = 0; i < 18; ++i) {
                scratch[i].assign(4096, 0);
                a[i] = scratch[i].data();
            }
            // Only these arguments carry recorded values: temperatures, loads, time and flag.
            a[1] = t.data();
            a[3] = q.data();
            a[6] = &time;
            a[9] = &flag;
            // The host's null addresses are null again; what its others pointed at is not in
            // the trace, and zeros stand for it.
            for (int i = 0; i < 18; ++i)
                if (!(present >> i & 1u)) a[i] = nullptr;
            state.services = &services;
            state.next = 0;
            // Output is compared only when the recording captured it.
            if (output_recorded) zel::output_capture::begin();
            if (entry == 2)
                module.userf(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17]);
            else
                module.user1(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16]);
            state.services = nullptr;
            if (output_recorded) {
                const std::string difference = output_difference(zel::output_capture::end(), recorded_output);
                // A service-call difference found during the call takes precedence over an output
                // difference.
                if (!difference.empty() && state.difference.empty()) state.difference = state.where + ": " + difference;
            }
            service_calls += static_cast<long>(state.next);
            // The module made fewer service calls than the trace records for this call.
            if (state.difference.empty() && state.next < services.size())
                state.difference = state.where + ": the module made " + std::to_string(state.next) +
                                   " service calls, the trace has " + std::to_string(services.size()) + "; the next is " +
                                   text_of(services[state.next]);
            for (const Known& k : known) {
                if (!state.difference.empty()) break;
                const float q_now = q[k.position - 1];
                const double t_now = t[k.position - 1];
                // Compared bit for bit, so NaN matches the same NaN while 0 and -0 differ; each
                // node's load is checked before its temperature.
                if (std::memcmp(&q_now, &k.q_after, 4) != 0)
                    state.difference = state.where + ": the load at node position " + std::to_string(k.position) + " is " +
                                       shortest(q_now) + " W, the trace has " + shortest(k.q_after) + " W";
                else if (std::memcmp(&t_now, &k.t_after, 8) != 0)
                    state.difference = state.where + ": the temperature at node position " + std::to_string(k.position) +
                                       " is " + bits_text(t_now) + ", the trace has " + bits_text(k.t_after);
            }
            if (!state.difference.empty()) {
                answer_services_with(nullptr);
                result.verdict = ReplayVerdict::different;
                result.message = state.difference;
                return result;
            }
        } else if (kind == trace::Kind::end) {
            continue;
        } else {
            // Service, output and call_end records belong only inside the call loop above; any of
            // them out here fails.
            return fail("byte " + std::to_string(record.offset) + ": a " + trace::kind_name(record.kind) + " record outside a call");
        }
    }
    // Reached only once the reader has seen the end record and no bytes follow it.
    answer_services_with(nullptr);
    result.verdict = ReplayVerdict::same;
    result.message = "the module did what it did: " + std::to_string(calls) + " calls, " + std::to_string(service_calls) +
                     " service calls, as in the trace";
    return result;
}

}  // namespace zelhost
