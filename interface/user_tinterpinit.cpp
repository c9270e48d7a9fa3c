#include <cstdarg>

#include "character.h"
#include "forwarders.h"

// The host reads a 7-character name, whatever the caller's length. A shorter variable reaches
// it through a blank-padded scratch; nothing is assigned back, since the host only reads the
// name (and the caller may have passed a constant).
extern "C" void USER_TINTERPINIT(char* name, ...) {
    constexpr zel_len host_length = 7;
    std::va_list rest;
    va_start(rest, name);
    const zel_len length = va_arg(rest, zel_len);
    va_end(rest);
    if (length >= host_length) {
        USER_TINTERPINITC(name, host_length);
        return;
    }
    zel::FixedLengthArgument<host_length> host_name(name, length);
    USER_TINTERPINITC(host_name.text(), host_length);
}
