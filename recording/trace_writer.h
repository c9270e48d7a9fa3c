// Writes a trace (trace_format.h): the one writer of both recorders, the recording build of
// a module (recorder.cpp) and `zelhost --record`, so that their traces hold the same events
// in the same bytes. It knows nothing of where the events come from; it keeps what the
// trace's rules need between them: the node positions made known so far, each block as
// last written, the service call under way.
//
// Records are gathered in memory and handed to the operating system at each flush (the end
// of each call from the host) with the file's own descriptor, not through the C library's
// streams, so that the end record can still be written while the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace_format.h"

namespace zel::trace {

class Writer {
  public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // Creates the file (exclusive: only if it is not there yet). False, with errno set, when
    // it cannot be created.
    bool open(const std::string& path, bool exclusive);
    // The header and the module record: the platform, the module's path and whether the
    // calls' standard output is in the trace. Once, first.
    void start(const std::string& module_path, bool output_captured);
    bool is_open() const { return fd_ >= 0; }
    // Set after the first write that failed; the writer then writes nothing more.
    bool failed() const { return failed_; }
    int error_number() const { return error_number_; }

    // bound[slot] for each of the service_count slots.
    void binding(const bool* bound);
    // t and q are the host's arrays (positions from 1), null for a call without them;
    // present has bit i set when the call's argument i + 1 is not a null address.
    void begin_call(Entry entry, const double* t, const float* q, double time, std::int32_t flag,
                    std::uint32_t present);
    // What the module wrote to its standard output during the call under way.
    void output(const void* bytes, std::size_t size);
    void end_call();
    // A block after InitData_ (block_in) or GetData_ (block_out).
    void block(Kind kind, int block, const void* data, std::size_t size);
    // Around a service routine: arguments taken before the host writes into them, the answer
    // after it.
    void service_begin(int slot, void* const* arguments, const std::int64_t* lengths);
    void service_end(std::int32_t integer_result, float real_result);
    // The end record (when no call is under way: a call cut off has no end), then the file
    // closed. Called again, or after a failure, it does nothing.
    void finish();
    // Hands what is gathered to the operating system.
    void flush();

  private:
    void put(Kind kind);
    void learn(std::int32_t position);

    int fd_ = -1;
    bool failed_ = false;
    int error_number_ = 0;
    bool in_call_ = false;
    std::uint64_t records_ = 0;
    std::vector<unsigned char> pending_;
    Payload payload_, arguments_, answer_;

    // The service call under way.
    int slot_ = -1;
    void* const* call_arguments_ = nullptr;
    const std::int64_t* call_lengths_ = nullptr;

    // The node positions the host's answers named, in the order they became known, and the
    // values at each when the call under way started (or when the position became known).
    std::vector<std::int32_t> positions_;
    std::vector<unsigned char> known_;  // by position
    std::vector<double> t_before_;
    std::vector<float> q_before_;
    const double* call_t_ = nullptr;
    const float* call_q_ = nullptr;

    std::vector<unsigned char> last_block_[8];
};

}  // namespace zel::trace
