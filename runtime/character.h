// CHARACTER values: n bytes, not terminated, padded with blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zel {

// Copies as much of the source as fits and fills the rest of the target with blanks.
inline void assign_characters(char* target, std::size_t target_length, const char* source,
                              std::size_t source_length) {
    const std::size_t copied = source_length < target_length ? source_length : target_length;
    std::memmove(target, source, copied);
    std::memset(target + copied, ' ', target_length - copied);
}

// Equal when the shorter value, padded with blanks to the longer one's length, matches it:
// trailing blanks do not matter, case does.
inline bool characters_equal(const char* a, std::size_t a_length, const char* b,
                             std::size_t b_length) {
    const std::size_t common = a_length < b_length ? a_length : b_length;
    if (std::memcmp(a, b, common) != 0) return false;
    const char* rest = a_length > b_length ? a + common : b + common;
    const std::size_t rest_length = (a_length > b_length ? a_length : b_length) - common;
    for (std::size_t i = 0; i < rest_length; ++i) {
        if (rest[i] != ' ') return false;
    }
    return true;
}

// A CHARACTER argument that the host is told is Fixed characters long. The caller's variable
// is handed on itself when it is at least that long; a shorter one through a scratch that
// holds its value padded with blanks, so that the host reads and writes Fixed characters of
// the scratch and never past the caller's variable.
template <std::size_t Fixed>
class FixedLengthArgument {
public:
    FixedLengthArgument(char* variable, std::int64_t length)
        : variable_(variable), length_(length > 0 ? static_cast<std::size_t>(length) : 0) {
        if (length_ < Fixed) assign_characters(scratch_, Fixed, variable_, length_);
    }
    char* text() { return length_ < Fixed ? scratch_ : variable_; }
    // After the call: what the host wrote, assigned to the caller's variable (its first
    // characters, as a Fortran assignment to a shorter variable keeps them).
    void copy_back() const {
        if (length_ < Fixed) std::memcpy(variable_, scratch_, length_);
    }

private:
    char* variable_;
    std::size_t length_;
    char scratch_[Fixed];
};

// The same for an argument the host only reads: nothing is assigned back, and the caller
// may have passed a constant.
template <std::size_t Fixed>
class FixedLengthInput {
public:
    FixedLengthInput(const char* variable, std::int64_t length)
        : variable_(variable), length_(length > 0 ? static_cast<std::size_t>(length) : 0) {
        if (length_ < Fixed) assign_characters(scratch_, Fixed, variable_, length_);
    }
    const char* text() const { return length_ < Fixed ? scratch_ : variable_; }

private:
    const char* variable_;
    std::size_t length_;
    char scratch_[Fixed];
};

}  // namespace zel
