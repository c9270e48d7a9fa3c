#include <cstring>

#include "forwarders.h"

namespace {
// Kept between calls: when the host routine is not bound, a call returns what an earlier
// bound call left here, or seven zero bytes.
char nameexp_text[7];
}  // namespace

// The host fills a CHARACTER*7 argument; user code gets it as a CHARACTER*7 function result.
extern "C" void NAMEEXP(char* result, zel_len /*result_length*/, void* argument) {
    NAMEEXPC(argument, nameexp_text, sizeof nameexp_text);
    std::memcpy(result, nameexp_text, sizeof nameexp_text);
}
