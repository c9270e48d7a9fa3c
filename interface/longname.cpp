#include <cstring>

#include "character.h"
#include "forwarders.h"
#include "packed_names.h"

namespace {
// Kept from call to call. The short-name length is only ever set by the host: a call whose
// host leaves it alone uses what an earlier call left there (zero at load).
char short_text[8];
zel_real short_packed[2];
char long_text[80];
zel_real long_packed[20];
zel_int short_length;

std::size_t characters(zel_len length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

std::size_t clamped(zel_int length, std::size_t limit) {
    if (length < 0) return 0;
    return static_cast<std::size_t>(length) > limit ? limit : static_cast<std::size_t>(length);
}

// Copies a name the host wrote back into the caller's argument: the first `length`
// characters, then blanks to the argument's end.
void unpack(const zel_real* packed, char* text, std::size_t text_size, std::size_t length,
            char* argument, zel_len argument_length) {
    std::memcpy(text, packed, text_size);
    zel::assign_characters(argument, characters(argument_length), text, length);
}
}  // namespace

extern "C" void LONGNAME(char* short_name, char* long_name, void* argument, zel_int* long_length,
                         zel_int* mode, zel_len short_name_length, zel_len long_name_length) {
    zel::assign_characters(short_text, sizeof short_text, short_name, characters(short_name_length));
    zel::assign_characters(long_text, sizeof long_text, long_name, characters(long_name_length));
    zel::pack_characters(short_text, sizeof short_text, short_packed);
    zel::pack_characters(long_text, sizeof long_text, long_packed);

    LONGNAME_DLLC(short_packed, long_packed, argument, long_length, mode, &short_length);

    const zel_int returned = *mode;
    if (returned == 2 || returned == 3) {
        unpack(short_packed, short_text, sizeof short_text, clamped(short_length, sizeof short_text),
               short_name, short_name_length);
    }
    if (returned == 1 || returned == 3) {
        unpack(long_packed, long_text, sizeof long_text, clamped(*long_length, sizeof long_text),
               long_name, long_name_length);
    }
}
