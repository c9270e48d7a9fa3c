/*
 * Converts between a character argument and packed reals. REALTOCHAR copies the packed bytes into
 * the string, and CHARTOREAL packs the string and fills screened per element; any other mode does
 * nothing.
 */
#include <cstring>

#include "character.h"
#include "packed_names.h"

extern "C" void CHARREAL(char* string, zel_real* packed, zel_real* screened, const char* mode,
                         zel_len string_length, zel_len mode_length) {
    const std::size_t length = string_length > 0 ? static_cast<std::size_t>(string_length) : 0;
    const std::size_t mode_size = mode_length > 0 ? static_cast<std::size_t>(mode_length) : 0;
    if (zel::characters_equal(mode, mode_size, "REALTOCHAR", 10)) {
        std::memcpy(string, packed, length);
        return;
    }
    if (!zel::characters_equal(mode, mode_size, "CHARTOREAL", 10)) return;
    zel::pack_characters(string, length, packed);
    // (length + 3) / 4 rounds up, so 10 characters fill 3 elements.
    for (std::size_t i = 0; i < (length + 3) / 4; ++i) screened[i] = zel::screened_element(packed[i]);
}
