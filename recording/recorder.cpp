#include "recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "service_codec.h"
#include "service_table.h"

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
std::FILE* file = nullptr;
bool given_up = false;
std::string file_name;

void* hosts[service_count] = {};

// The node positions the host's answers named, in the order they became known, and the
// values at each when the call under way started (or when the position became known).
std::vector<std::int32_t> positions;
std::vector<unsigned char> known;  // by position
std::vector<double> t_before;
std::vector<float> q_before;
const double* call_t = nullptr;
const float* call_q = nullptr;
constexpr std::int32_t largest_position = 1 << 24;

std::vector<unsigned char> last_block[8];

trace::Payload payload, argument_part, answer;

void give_up(const char* what) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    given_up = true;
    std::printf("zelopen: the trace %s %s: %s; the module goes on without it\n",
                file_name.empty() ? "file" : file_name.c_str(), what, std::strerror(errno));
    std::fflush(stdout);
}

std::FILE* create(const std::string& name, bool exclusive) {
#if defined(_WIN32)
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (exclusive ? _O_EXCL : _O_TRUNC);
    const int fd = _open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
    return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = open(name.c_str(), flags, 0666);
    return fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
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

bool write(trace::Kind kind, const trace::Payload& p) {
    const std::vector<unsigned char> record = p.framed(kind);
    if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) {
        give_up("could not be written");
        return false;
    }
    return true;
}

// The file, opened at the first event: ZELOPEN_TRACE names it, else a name of this process
// and this second, which another run does not take.
bool ready() {
    if (file != nullptr) return true;
    if (given_up) return false;
    const char* named = std::getenv("ZELOPEN_TRACE");
    if (named != nullptr && *named != '\0') {
        file_name = named;
        file = create(file_name, false);
    } else {
#if defined(_WIN32)
        const long pid = _getpid();
#else
        const long pid = static_cast<long>(getpid());
#endif
        const std::string stem = "zelopen-" + std::to_string(pid) + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
            file_name = stem + (attempt ? "-" + std::to_string(attempt) : std::string()) + ".trace";
            file = create(file_name, true);
            if (file == nullptr && errno != EEXIST) break;
        }
    }
    if (file == nullptr) {
        give_up("could not be created");
        return false;
    }
    unsigned char header[trace::header_size];
    trace::write_header(header);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        give_up("could not be written");
        return false;
    }
    payload.clear();
#if defined(_WIN32)
    const char platform[] = "windows";
#else
    const char platform[] = "linux";
#endif
    payload.text(platform, sizeof platform - 1);
    const std::string path = module_path();
    payload.text(path.data(), static_cast<std::uint32_t>(path.size()));
    return write(trace::Kind::module, payload);
}

// Each call from the host ends with its records in the operating system's hands.
void flush() {
    if (file != nullptr && std::fflush(file) != 0) give_up("could not be written");
}

void learn(std::int32_t position) {
    if (position < 1 || position > largest_position) return;
    if (known.size() <= static_cast<std::size_t>(position)) known.resize(static_cast<std::size_t>(position) + 1);
    if (known[position]) return;
    known[position] = 1;
    positions.push_back(position);
    t_before.push_back(call_t ? call_t[position - 1] : 0.0);
    q_before.push_back(call_q ? call_q[position - 1] : 0.0f);
}

}  // namespace

void after_binding() {
    for (int slot = 0; slot < service_count; ++slot) {
        hosts[slot] = *service_slots[slot];
        if (hosts[slot] != nullptr && recording_routines[slot] != nullptr) *service_slots[slot] = recording_routines[slot];
    }
    if (!ready()) return;
    payload.clear();
    payload.u32(service_count);
    for (int slot = 0; slot < service_count; ++slot) payload.u8(hosts[slot] != nullptr);
    if (write(trace::Kind::binding, payload)) flush();
}

void begin_call(trace::Entry entry, const double* t, const float* q, const double* time, const std::int32_t* flag) {
    call_t = t;
    call_q = q;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        t_before[i] = t ? t[positions[i] - 1] : 0.0;
        q_before[i] = q ? q[positions[i] - 1] : 0.0f;
    }
    if (!ready()) return;
    payload.clear();
    payload.u8(static_cast<std::uint8_t>(entry));
    payload.f64(time ? *time : 0.0);
    payload.i32(flag ? *flag : 0);
    write(trace::Kind::call, payload);
}

void end_call() {
    if (ready()) {
        payload.clear();
        // A call without the host's arrays (USERF) has no values at the positions.
        const std::size_t count = call_t != nullptr && call_q != nullptr ? positions.size() : 0;
        payload.u32(static_cast<std::uint32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t p = positions[i];
            payload.i32(p);
            payload.f64(t_before[i]);
            payload.f32(q_before[i]);
            payload.f64(call_t[p - 1]);
            payload.f32(call_q[p - 1]);
        }
        if (write(trace::Kind::call_end, payload)) flush();
    }
    call_t = nullptr;
    call_q = nullptr;
}

void record_block(trace::Kind kind, int block, const void* data, std::size_t size) {
    if (!ready()) return;
    // A block is written as the bytes from the first to the last that differ from the block
    // as last recorded, which starts as the zeros the library's blocks hold at load.
    std::vector<unsigned char>& last = last_block[block];
    if (last.size() != size) last.assign(size, 0);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t first = 0, end = size;
    while (first < size && bytes[first] == last[first]) ++first;
    while (end > first && bytes[end - 1] == last[end - 1]) --end;
    payload.clear();
    payload.u8(static_cast<std::uint8_t>(block));
    payload.u32(static_cast<std::uint32_t>(first));
    payload.text(bytes + first, static_cast<std::uint32_t>(end - first));
    std::memcpy(last.data() + first, bytes + first, end - first);
    if (write(kind, payload)) flush();
}

ServiceCall::ServiceCall(int slot, void* const* arguments, const std::int64_t* lengths)
    : slot_(slot), arguments_(arguments), lengths_(lengths) {
    // What user code handed over, taken before the host writes into it.
    argument_part.clear();
    trace::encode_arguments(recorded::services[slot], arguments, lengths, argument_part);
}

void* ServiceCall::host() const { return hosts[slot_]; }

void ServiceCall::finish(std::int32_t integer_result, float real_result) {
    const recorded::Service& s = recorded::services[slot_];
    for (int i = 0; i < s.explicit_count; ++i) {
        if (std::strcmp(s.arguments[i].name, "positions") != 0 || arguments_[i] == nullptr) continue;
        const std::uint32_t count = trace::array_count(s, i, arguments_);
        const auto* listed = static_cast<const std::int32_t*>(arguments_[i]);
        for (std::uint32_t k = 0; k < count; ++k) learn(listed[k]);
    }
    if (!ready()) return;
    payload.clear();
    payload.u16(static_cast<std::uint16_t>(slot_));
    payload.text(argument_part.bytes().data(), static_cast<std::uint32_t>(argument_part.bytes().size()));
    answer.clear();
    trace::encode_answer(s, arguments_, lengths_, answer);
    if (s.result == 'R') answer.f32(real_result);
    if (s.result == 'I') answer.i32(integer_result);
    payload.text(answer.bytes().data(), static_cast<std::uint32_t>(answer.bytes().size()));
    write(trace::Kind::service, payload);
}

}  // namespace zel::recording
