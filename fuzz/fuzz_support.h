// What the fuzz programs share: a wrong result ends the run the way a crash does, so that
// libFuzzer keeps the input that caused it, and buffers are allocated to their exact size,
// so that AddressSanitizer sees a single byte written or read past them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#define FUZZ_CHECK(condition, ...)                                                  \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "wrong result: %s\n  ", #condition);               \
            std::fprintf(stderr, __VA_ARGS__);                                      \
            std::fputc('\n', stderr);                                               \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

namespace fuzz {

// A heap block of exactly `size` bytes (a distinct, inaccessible block when size is 0).
template <typename T>
struct Exact {
    std::unique_ptr<T[]> block;
    std::size_t size;
    explicit Exact(std::size_t count) : block(new T[count]), size(count) {}
    T* data() { return block.get(); }
    const T* data() const { return block.get(); }
    T& operator[](std::size_t i) { return block[i]; }
    std::string bytes() const { return std::string(reinterpret_cast<const char*>(data()), size * sizeof(T)); }
};

inline std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float float_from(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double double_from(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A Fortran CHARACTER assignment stated on its own: the first characters that fit, then blanks.
inline std::string assigned(const std::string& value, std::size_t length) {
    std::string result = value.substr(0, length);
    result.resize(length, ' ');
    return result;
}

}  // namespace fuzz
