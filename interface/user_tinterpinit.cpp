#include "character.h"
#include "forwarders.h"

// The host reads a 7-character name, whatever the caller's length. A shorter variable reaches
// it through a blank-padded scratch; nothing is assigned back, since the host only reads the
// name (and the caller may have passed a constant).
extern "C" void USER_TINTERPINIT(char* name, zel_len length) {
    constexpr zel_len host_length = 7;
    zel::FixedLengthArgument<host_length> host_name(name, length);
    USER_TINTERPINITC(host_name.text(), host_length);
}
