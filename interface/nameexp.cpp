#include <cstring>

#include "forwarders.h"

namespace {
// Kept between calls: when the host routine is not bound, a call returns what an earlier
// bound call left here, or seven zero bytes.
char nameexp_text[7];
}  // namespace

// The host fills a CHARACTER*7 argument; user code gets it as a CHARACTER*7 function result.
// A result declared shorter gets the first characters, never more than it holds; a longer
// one gets the seven characters and keeps the rest as it was.
extern "C" void NAMEEXP(char* result, zel_len result_length, void* argument) {
    NAMEEXPC(argument, nameexp_text, sizeof nameexp_text);
    if (result_length <= 0) return;
    const std::size_t length = static_cast<std::size_t>(result_length);
    std::memcpy(result, nameexp_text, length < sizeof nameexp_text ? length : sizeof nameexp_text);
}
