#include "packed_names.h"

#include <cstdint>
#include <cstring>

namespace zel {

void pack_characters(const char* string, std::size_t length, zel_real* packed) {
    const std::size_t whole = length / 4 * 4;
    std::memcpy(packed, string, whole);
    if (whole < length) {
        char last[4] = {' ', ' ', ' ', ' '};
        std::memcpy(last, string + whole, length - whole);
        std::memcpy(packed + whole / 4, last, sizeof last);
    }
}

zel_real screened_element(zel_real element) {
    // Decided on the bits: the same answer as an ordered comparison of the magnitude with
    // 1.0, without touching the floating-point unit, so a host that traps on invalid
    // operations is never stopped by a signalling NaN in a name.
    std::uint32_t bits;
    std::memcpy(&bits, &element, sizeof bits);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    const std::uint32_t one = 0x3f800000u;
    return magnitude < one ? 0.0f : element;
}

}  // namespace zel
