#include "forwarders.h"

// The host reads a 7-character name; the caller's length is not read.
extern "C" void USER_TINTERPINIT(char* name, zel_len) {
    USER_TINTERPINITC(name, 7);
    // A caller may pass fewer arguments than declared: no tail call over its stack.
    ZEL_NOT_A_TAIL_CALL();
}
