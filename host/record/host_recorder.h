// `zelhost --record FILE`: zelhost writes the trace of its own run with the writer of the
// recording build (recording/trace_writer.h), seen from the host's side: what it exported,
// the blocks it handed over and took back, each call with the arrays it passed, each service
// call the module made with the answer it gave, and what the module wrote to standard
// output meanwhile. A desk run and a host run so compare event by event.
#pragma once

#include <cstdint>
#include <string>

#include "trace_format.h"

namespace zelhost {

// Creates the file (replacing one that is there) and starts answering the service routines
// through the recording. False with the reason when it cannot be created.
bool start_recording(const std::string& path, const std::string& module_path, std::string& error);
// Ends the trace with its end record (none after a call that never returned), closes it and
// stops the recording. False with the reason when a write failed at any time.
bool finish_recording(std::string& error);

// What run_model tells the recording; each does nothing while none is under way.
void record_binding();
void record_block(zel::trace::Kind kind, int block, const void* data, std::size_t size);
// present: bit i set for each argument i + 1 that is not a null address.
void record_call_begin(zel::trace::Entry entry, const double* t, const float* q, double time, std::int32_t flag,
                       std::uint32_t present);
void record_call_end();

}  // namespace zelhost
