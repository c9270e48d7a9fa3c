// The recording build's side of the trace: what its exports and its stand-ins in the
// service slots tell the recorder. The recorder never makes the host fail: a trace that
// cannot be written is said once on standard output and the module goes on without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trace_format.h"

namespace zel::recording {

// After each binding: which routines the host exported; the slots of the bound typed ones
// are then pointed at the recording stand-ins.
void after_binding();

// Around User1Function and UserfFunction: t and q are the host's arrays (positions from 1);
// present has bit i set when argument i + 1 is not a null address.
void begin_call(trace::Entry entry, const double* t, const float* q, const double* time, const std::int32_t* flag,
                std::uint32_t present);
void end_call();

// After InitData_ (block_in, the library's copy) and GetData_ (block_out, the host's area).
void record_block(trace::Kind kind, int block, const void* data, std::size_t size);

// One service call from user code, recorded around the host's routine.
class ServiceCall {
  public:
    ServiceCall(int slot, void* const* arguments, const std::int64_t* lengths);
    void* host() const;
    void finish(std::int32_t integer_result, float real_result);

  private:
    int slot_;
};

// The stand-ins, by slot; null for a routine whose arguments are the host's business.
extern void* const recording_routines[];

}  // namespace zel::recording
