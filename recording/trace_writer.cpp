/*
 * Turns the events of a recorded run into trace records and gathers them in pending_, handing them
 * to the file's descriptor at each flush. open comes first, then start writes the header and
 * module record; each host call runs begin_call, then service_begin and service_end pairs and
 * output, then end_call, which flushes; block and binding flush on their own; finish adds the end
 * record and closes. Between calls it keeps the learned positions with their values at call start,
 * and each block as last written, so call_end and block records carry only what is needed.
 */
#include "trace_writer.h"

#include <cerrno>
#include <cstring>

#include "service_codec.h"
#include "service_table.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zel::trace {

namespace {

// learn ignores positions above this, so known_ never grows past 2^24 + 1 bytes.
constexpr std::int32_t largest_position = 1 << 24;

// exclusive makes creation fail when the path exists; otherwise an existing file is emptied.
int create(const std::string& name, bool exclusive) {
#if defined(_WIN32)
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (exclusive ? _O_EXCL : _O_TRUNC);
    return _open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    return ::open(name.c_str(), flags, 0666);
#endif
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        // At most 2^30 bytes per write, so the length fits the unsigned and int counts the calls
        // take; a short write loops on the rest.
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
#if defined(_WIN32)
        const int n = _write(fd, data, chunk);
#else
        const ssize_t n = ::write(fd, data, chunk);
        if (n < 0 && errno == EINTR) continue;
#endif
        // Any other error or a zero count gives false, leaving errno for flush to read.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void close_fd(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
}

}  // namespace

Writer::~Writer() {
    if (fd_ >= 0) close_fd(fd_);
}

bool Writer::open(const std::string& path, bool exclusive) {
    fd_ = create(path, exclusive);
    return fd_ >= 0;
}

void Writer::start(const std::string& module_path, bool output_captured) {
    unsigned char header[header_size];
    write_header(header);
    // pending_ restarts with the header, so the module record follows it and one flush writes
    // both.
    pending_.assign(header, header + header_size);
    payload_.clear();
#if defined(_WIN32)
    const char platform[] = "windows";
#else
    const char platform[] = "linux";
#endif
    // sizeof counts the terminating zero, hence the minus one.
    payload_.text(platform, sizeof platform - 1);
    payload_.text(module_path.data(), static_cast<std::uint32_t>(module_path.size()));
    payload_.u8(output_captured);
    put(Kind::module);
    flush();
}

void Writer::put(Kind kind) {
    // With no file or after a failed write, records are neither gathered nor counted in records_.
    if (fd_ < 0 || failed_) return;
    const std::vector<unsigned char> record = payload_.framed(kind);
    pending_.insert(pending_.end(), record.begin(), record.end());
    ++records_;
}

void Writer::flush() {
    if (fd_ < 0 || failed_ || pending_.empty()) return;
    if (!write_all(fd_, pending_.data(), pending_.size())) {
        failed_ = true;
        // A write that returned 0 may leave errno at 0; EIO is reported then.
        error_number_ = errno ? errno : EIO;
    }
    pending_.clear();
}

void Writer::binding(const bool* bound) {
    payload_.clear();
    payload_.u32(service_count);
    for (int slot = 0; slot < service_count; ++slot) payload_.u8(bound[slot]);
    put(Kind::binding);
    flush();
}

void Writer::learn(std::int32_t position) {
    // Each position in 1..largest_position is listed once, in the order it became known; host
    // arrays are 1-based, so position p reads index p - 1.
    if (position < 1 || position > largest_position) return;
    if (known_.size() <= static_cast<std::size_t>(position)) known_.resize(static_cast<std::size_t>(position) + 1);
    if (known_[position]) return;
    known_[position] = 1;
    positions_.push_back(position);
    t_before_.push_back(call_t_ ? call_t_[position - 1] : 0.0);
    q_before_.push_back(call_q_ ? call_q_[position - 1] : 0.0f);
}

void Writer::begin_call(Entry entry, const double* t, const float* q, double time, std::int32_t flag,
                        std::uint32_t present) {
    call_t_ = t;
    call_q_ = q;
    in_call_ = true;
    // Each known position's values are taken at the call's start, to pair with its values at
    // end_call.
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        t_before_[i] = t ? t[positions_[i] - 1] : 0.0;
        q_before_[i] = q ? q[positions_[i] - 1] : 0.0f;
    }
    payload_.clear();
    payload_.u8(static_cast<std::uint8_t>(entry));
    payload_.f64(time);
    payload_.i32(flag);
    payload_.u32(present);
    put(Kind::call);
}

void Writer::output(const void* bytes, std::size_t size) {
    // In pieces of at most largest_text bytes, which the reader joins again.
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        // For example 2.5 MiB of output with a 1 MiB largest_text gives pieces of 1, 1 and 0.5
        // MiB; none is flushed until end_call.
        const std::size_t piece = size > largest_text ? largest_text : size;
        payload_.clear();
        payload_.text(at, static_cast<std::uint32_t>(piece));
        put(Kind::output);
        at += piece;
        size -= piece;
    }
}

void Writer::end_call() {
    payload_.clear();
    // A call without the host's arrays (USERF) has no values at the positions.
    const std::size_t count = call_t_ != nullptr && call_q_ != nullptr ? positions_.size() : 0;
    // Each entry is the position, then t and q before and after: 4 + 8 + 4 + 8 + 4 = 28 bytes.
    payload_.u32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t p = positions_[i];
        payload_.i32(p);
        payload_.f64(t_before_[i]);
        payload_.f32(q_before_[i]);
        payload_.f64(call_t_[p - 1]);
        payload_.f32(call_q_[p - 1]);
    }
    put(Kind::call_end);
    flush();
    call_t_ = nullptr;
    call_q_ = nullptr;
    in_call_ = false;
}

void Writer::block(Kind kind, int block, const void* data, std::size_t size) {
    // A block is written as the bytes from the first to the last that differ from the block
    // as last recorded, which starts as the zeros the library's blocks hold at load.
    std::vector<unsigned char>& last = last_block_[block];
    // block indexes last_block_ directly, so it must be 0 to 7; a size change restarts from zeros.
    if (last.size() != size) last.assign(size, 0);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // If only bytes 10 to 13 of 64 changed, first = 10 and end = 14: offset 10 and 4 bytes; an
    // unchanged block gives offset 64 and no bytes.
    std::size_t first = 0, end = size;
    while (first < size && bytes[first] == last[first]) ++first;
    while (end > first && bytes[end - 1] == last[end - 1]) --end;
    payload_.clear();
    payload_.u8(static_cast<std::uint8_t>(block));
    payload_.u32(static_cast<std::uint32_t>(first));
    payload_.text(bytes + first, static_cast<std::uint32_t>(end - first));
    std::memcpy(last.data() + first, bytes + first, end - first);
    put(kind);
    flush();
}

void Writer::service_begin(int slot, void* const* arguments, const std::int64_t* lengths) {
    slot_ = slot;
    call_arguments_ = arguments;
    call_lengths_ = lengths;
    arguments_.clear();
    // Encoded now, before the host writes into the arguments; the answer is taken from the same
    // addresses in service_end.
    encode_arguments(recorded::services[slot], arguments, lengths, arguments_);
}

void Writer::service_end(std::int32_t integer_result, float real_result) {
    // Without a preceding service_begin, slot_ is -1 and nothing is recorded.
    if (slot_ < 0) return;
    const recorded::Service& s = recorded::services[slot_];
    for (int i = 0; i < s.explicit_count; ++i) {
        if (std::strcmp(s.arguments[i].name, "positions") != 0 || call_arguments_[i] == nullptr) continue;
        const std::uint32_t count = array_count(s, i, call_arguments_);
        const auto* listed = static_cast<const std::int32_t*>(call_arguments_[i]);
        for (std::uint32_t k = 0; k < count; ++k) learn(listed[k]);
    }
    payload_.clear();
    payload_.u16(static_cast<std::uint16_t>(slot_));
    payload_.text(arguments_.bytes().data(), static_cast<std::uint32_t>(arguments_.bytes().size()));
    answer_.clear();
    encode_answer(s, call_arguments_, call_lengths_, answer_);
    // Any other result kind appends nothing after the answer.
    if (s.result == 'R') answer_.f32(real_result);
    if (s.result == 'I') answer_.i32(integer_result);
    payload_.text(answer_.bytes().data(), static_cast<std::uint32_t>(answer_.bytes().size()));
    put(Kind::service);
    slot_ = -1;
}

void Writer::finish() {
    if (fd_ < 0) return;
    // A call under way gets no end record, so the trace reads as cut.
    if (!in_call_) {
        payload_.clear();
        payload_.u64(records_);
        put(Kind::end);
    }
    flush();
    close_fd(fd_);
    fd_ = -1;
}

}  // namespace zel::trace
