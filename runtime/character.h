// CHARACTER values: n bytes, not terminated, padded with blanks.
#pragma once

#include <cstddef>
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

}  // namespace zel
