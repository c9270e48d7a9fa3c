#include "recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "output_capture.h"
#include "service_table.h"
#include "trace_writer.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zel::recording {
namespace {

// Nothing here is shared between threads: the host makes its calls one at a time.
bool given_up = false;
std::string file_name;

void* hosts[service_count] = {};

// The trace, ended with its end record when the module is unloaded or the process ends
// normally; a crash leaves it without one, and so cut.
struct Trace {
    trace::Writer writer;
    ~Trace() {
        writer.finish();
        output_capture::discard();
    }
};
Trace the_trace;
trace::Writer& writer = the_trace.writer;

void give_up(const char* what, int error_number) {
    writer.finish();
    given_up = true;
    std::printf("zelopen: the trace %s %s: %s; the module goes on without it\n",
                file_name.empty() ? "file" : file_name.c_str(), what, std::strerror(error_number));
    std::fflush(stdout);
}

// After each event: a write that failed is said once.
void check() {
    if (writer.failed() && !given_up) give_up("could not be written", writer.error_number());
}

std::string module_path() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    wchar_t wide[32768];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&module_path), &self))
        return {};
    const DWORD size = GetModuleFileNameW(self, wide, 32768);
    char utf8[3 * 32768];
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, n > 0 ? static_cast<std::size_t>(n) : 0);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&module_path), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
#endif
}

// The file, opened at the first event: ZELOPEN_TRACE names it, else a name of this process
// and this second, which another run does not take.
bool ready() {
    if (writer.is_open()) return !given_up;
    if (given_up) return false;
    const std::string path = module_path();
    const char* named = std::getenv("ZELOPEN_TRACE");
    bool opened = false;
    if (named != nullptr && *named != '\0') {
        file_name = named;
        opened = writer.open(file_name, false);
    } else {
#if defined(_WIN32)
        const long pid = _getpid();
#else
        const long pid = static_cast<long>(getpid());
#endif
        const std::string stem = "zelopen-" + std::to_string(pid) + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
            file_name = stem + (attempt ? "-" + std::to_string(attempt) : std::string()) + ".trace";
            opened = writer.open(file_name, true);
            if (!opened && errno != EEXIST) break;
        }
    }
    if (!opened) {
        give_up("could not be created", errno);
        return false;
    }
    writer.start(path, output_capture::available(file_name + ".output"));
    check();
    return !given_up;
}

}  // namespace

void after_binding() {
    bool bound[service_count];
    for (int slot = 0; slot < service_count; ++slot) {
        hosts[slot] = *service_slots[slot];
        bound[slot] = hosts[slot] != nullptr;
        if (hosts[slot] != nullptr && recording_routines[slot] != nullptr) *service_slots[slot] = recording_routines[slot];
    }
    if (!ready()) return;
    writer.binding(bound);
    check();
}

void begin_call(trace::Entry entry, const double* t, const float* q, const double* time, const std::int32_t* flag,
                std::uint32_t present) {
    if (!ready()) return;
    writer.begin_call(entry, t, q, time ? *time : 0.0, flag ? *flag : 0, present);
    output_capture::begin();
}

void end_call() {
    if (!ready()) return;
    const std::string& written = output_capture::end();
    writer.output(written.data(), written.size());
    writer.end_call();
    check();
}

void record_block(trace::Kind kind, int block, const void* data, std::size_t size) {
    if (!ready()) return;
    writer.block(kind, block, data, size);
    check();
}

ServiceCall::ServiceCall(int slot, void* const* arguments, const std::int64_t* lengths) : slot_(slot) {
    // What user code handed over, taken before the host writes into it; what the host
    // itself writes to standard output meanwhile is not the module's.
    if (!ready()) return;
    output_capture::pause();
    writer.service_begin(slot, arguments, lengths);
}

void* ServiceCall::host() const { return hosts[slot_]; }

void ServiceCall::finish(std::int32_t integer_result, float real_result) {
    if (!ready()) return;
    output_capture::resume();
    writer.service_end(integer_result, real_result);
}

}  // namespace zel::recording
