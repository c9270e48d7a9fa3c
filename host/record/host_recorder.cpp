/*
 * Writes a trace of zelhost's own run through one writer held at namespace scope. start_recording
 * creates it and routes service calls through record_service; finish_recording stops the routing,
 * closes the trace and drops the writer. While no writer exists, each record_* hook returns at
 * once. record_call_begin and record_call_end bracket a call, and the output captured between them
 * is written as that call's output before its end.
 */
#include "record/host_recorder.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "output_capture.h"
#include "service/host_services.h"
#include "service_table.h"
#include "trace_writer.h"

namespace zelhost {

namespace {

// Null outside a recording; each hook tests it.
std::unique_ptr<zel::trace::Writer> writer;
std::string file_name;

ServiceResult record_service(int slot, void* const* arguments, const std::int64_t* lengths) {
    writer->service_begin(slot, arguments, lengths);
    // What zelhost's own routine writes is not the module's.
    zel::output_capture::pause();
    const ServiceResult result = serve_service(slot, arguments, lengths);
    zel::output_capture::resume();
    writer->service_end(result.integer, result.real);
    return result;
}

}  // namespace

bool start_recording(const std::string& path, const std::string& module_path, std::string& error) {
    writer = std::make_unique<zel::trace::Writer>();
    file_name = path;
    // On failure the writer is dropped again, so the hooks and finish_recording see no recording.
    if (!writer->open(path, false)) {
        error = "--record " + path + ": the trace cannot be created: " + std::strerror(errno);
        writer.reset();
        return false;
    }
    writer->start(module_path, zel::output_capture::available(path + ".output"));
    answer_services_with(&record_service);
    return true;
}

bool finish_recording(std::string& error) {
    if (!writer) return true;
    // The routing stops before the trace is closed, so no service call is written after its end.
    answer_services_with(nullptr);
    writer->finish();
    zel::output_capture::discard();
    const bool ok = !writer->failed();
    if (!ok) error = "writing the trace " + file_name + " failed: " + std::strerror(writer->error_number());
    writer.reset();
    return ok;
}

void record_binding() {
    if (!writer) return;
    // zelhost exports every routine of the table.
    bool bound[zel::service_count];
    for (bool& b : bound) b = true;
    writer->binding(bound);
}

void record_block(zel::trace::Kind kind, int block, const void* data, std::size_t size) {
    if (writer) writer->block(kind, block, data, size);
}

void record_call_begin(zel::trace::Entry entry, const double* t, const float* q, double time, std::int32_t flag,
                       std::uint32_t present) {
    if (!writer) return;
    writer->begin_call(entry, t, q, time, flag, present);
    zel::output_capture::begin();
}

void record_call_end() {
    if (!writer) return;
    // The capture is read before end_call, so the output record falls inside the call.
    const std::string& written = zel::output_capture::end();
    writer->output(written.data(), written.size());
    writer->end_call();
}

}  // namespace zelhost
