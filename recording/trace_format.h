// The trace of a run, as the recording build of a module writes it and zelhost reads it.
// docs/host-contract.md ("The trace file") describes the bytes; this header is what both
// sides compile, so that the two cannot drift apart.
//
//   header   8 bytes "ZELTRACE", the format version (u32), a CRC-32 of those 12 bytes (u32)
//   records  each: payload length n (u32), kind (u8), n bytes of payload, CRC-32 (u32) of
//            the length, the kind and the payload
//   end      a record of kind end, the last: the number of records before it (u64). A
//            trace without it was cut: its writer did not end cleanly.
//
// Every number is little-endian. A record is written whole and the file is flushed at the
// end of each call from the host, so a run that dies leaves every call before the one under
// way readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zel::trace {

inline constexpr char magic[8] = {'Z', 'E', 'L', 'T', 'R', 'A', 'C', 'E'};
inline constexpr std::uint32_t format_version = 2;
inline constexpr std::size_t header_size = 16;
inline constexpr std::size_t frame_size = 9;  // length, kind and check around each payload
// No record the recorder writes comes near this (PARAMS, the largest, is 800000 bytes): a
// length beyond it is damage, refused before anything is allocated for it.
inline constexpr std::uint32_t largest_payload = 16u << 20;
// Bounds the recorder keeps to: text and array answers longer than these are cut.
inline constexpr std::uint32_t largest_text = 1u << 20;
inline constexpr std::uint32_t largest_array = 1u << 20;

// ZEL_TRACE_KIND(name, number)
#define ZEL_TRACE_KINDS(X) \
    X(module, 1)           \
    X(binding, 2)          \
    X(block_in, 3)         \
    X(block_out, 4)        \
    X(call, 5)             \
    X(service, 6)          \
    X(call_end, 7)         \
    X(output, 8)           \
    X(end, 9)

enum class Kind : std::uint8_t {
#define ZEL_TRACE_KIND_ENUM(name, number) name = number,
    ZEL_TRACE_KINDS(ZEL_TRACE_KIND_ENUM)
#undef ZEL_TRACE_KIND_ENUM
};

inline const char* kind_name(std::uint8_t kind) {
    switch (kind) {
#define ZEL_TRACE_KIND_NAME(name, number) \
    case number: return #name;
        ZEL_TRACE_KINDS(ZEL_TRACE_KIND_NAME)
#undef ZEL_TRACE_KIND_NAME
    }
    return nullptr;
}

// The two host entries a call record names.
enum class Entry : std::uint8_t { user1 = 1, userf = 2 };

// CRC-32 (IEEE 802.3, reflected, as zlib computes it), continued from crc.
inline std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0) {
    struct Table {
        std::uint32_t entries[256];
        Table() {
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[i] = c;
            }
        }
    };
    static const Table table;
    const auto* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table.entries[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

inline void put_u32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint32_t get_u32(const unsigned char* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// The 16 bytes every trace starts with.
inline void write_header(unsigned char (&header)[header_size]) {
    std::memcpy(header, magic, sizeof magic);
    put_u32(header + 8, format_version);
    put_u32(header + 12, crc32(header, 12));
}

// A payload being built: values appended little-endian, as they are read back.
class Payload {
  public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { unsigned_(v, 2); }
    void u32(std::uint32_t v) { unsigned_(v, 4); }
    void u64(std::uint64_t v) { unsigned_(v, 8); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void raw(const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), b, b + size);
    }
    // A counted byte string: its length (u32), then its bytes.
    void text(const void* data, std::uint32_t size) {
        u32(size);
        raw(data, size);
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

    // The whole record: frame and payload.
    std::vector<unsigned char> framed(Kind kind) const {
        std::vector<unsigned char> record(frame_size + bytes_.size());
        put_u32(record.data(), static_cast<std::uint32_t>(bytes_.size()));
        record[4] = static_cast<unsigned char>(kind);
        if (!bytes_.empty()) std::memcpy(record.data() + 5, bytes_.data(), bytes_.size());
        put_u32(record.data() + 5 + bytes_.size(), crc32(record.data(), 5 + bytes_.size()));
        return record;
    }

  private:
    void unsigned_(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    std::vector<unsigned char> bytes_;
};

// Reads a payload back; any read past its end sets failed() and yields zeros, so a decoder
// checks once at the end rather than at every field.
class PayloadReader {
  public:
    PayloadReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(unsigned_(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(unsigned_(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned_(4)); }
    std::uint64_t u64() { return unsigned_(8); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double f64() {
        const std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // size bytes in place, or null when fewer remain.
    const unsigned char* raw(std::size_t size) {
        if (failed_ || size > size_ - at_) {
            failed_ = true;
            return nullptr;
        }
        const unsigned char* p = data_ + at_;
        at_ += size;
        return p;
    }
    // A counted byte string; its length is checked against what remains before use.
    const unsigned char* text(std::uint32_t& size) {
        size = u32();
        const unsigned char* p = raw(size);
        if (p == nullptr) size = 0;
        return p;
    }
    bool failed() const { return failed_; }
    bool at_end() const { return at_ == size_; }
    std::size_t remaining() const { return failed_ ? 0 : size_ - at_; }

  private:
    std::uint64_t unsigned_(int size) {
        const unsigned char* p = raw(static_cast<std::size_t>(size));
        if (p == nullptr) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        return v;
    }
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace zel::trace
