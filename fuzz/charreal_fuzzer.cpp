// CHARREAL both ways on random strings and mode strings, checked against the rules stated
// directly: the packed array holds the string's bytes in memory order, the screened copy
// clears every element whose magnitude as a REAL is below 1.0 (a NaN is kept), and a mode
// is one of the two words when it equals it but for trailing blanks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

#include "fuzz_support.h"
#include "module.h"

namespace {

using Charreal = void (*)(char*, float*, float*, const char*, std::int64_t, std::int64_t);
// Set once in LLVMFuzzerInitialize from the probe module; the two trailing 64-bit values are the
// string's and the mode's lengths, passed after every pointer.
Charreal charreal;

// Written into every screened element before each call, so a mode that must leave that array alone
// shows any write as a changed byte.
constexpr std::uint32_t untouched = 0xdeadbeefu;

// find_last_not_of gives npos on an empty or all-blank string, and npos + 1 wraps to 0, so "   "
// becomes empty while "CHARTOREAL  " becomes "CHARTOREAL".
std::string without_trailing_blanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string mode_from(FuzzedDataProvider& data) {
    const std::string blanks(data.ConsumeIntegralInRange<std::size_t>(0, 6), ' ');
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return "CHARTOREAL" + blanks;
    case 1: return "REALTOCHAR" + blanks;
    case 2: {  // one of the words with one byte changed, or cut short
        std::string word = data.ConsumeBool() ? "CHARTOREAL" : "REALTOCHAR";
        const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, word.size() - 1);
        if (data.ConsumeBool()) return word.substr(0, at) + blanks;
        // The new byte may equal the old one, leaving the exact word, which the checks below then
        // expect to act as that word.
        word[at] = static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
        return word + blanks;
    }
    default: return data.ConsumeRandomLengthString(24);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    charreal = reinterpret_cast<Charreal>(fake_host::open_probe("zelopen_probe").routines.charreal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::size_t n = data.ConsumeIntegralInRange<std::size_t>(0, 400);
    // Elements round up to whole REALs: n = 5 gives 2, so the packed array has 8 bytes and its
    // last 3 lie beyond the string.
    const std::size_t elements = (n + 3) / 4;
    const std::string mode_text = mode_from(data);

    fuzz::Exact<char> string(n);
    fuzz::Exact<float> packed(elements);
    fuzz::Exact<float> screened(elements);
    fuzz::Exact<char> mode(mode_text.size());
    std::memcpy(mode.data(), mode_text.data(), mode_text.size());
    const std::string string_bytes = fuzz::assigned(data.ConsumeBytesAsString(n), n);
    std::memcpy(string.data(), string_bytes.data(), n);
    // Leftover input, cut or blank-padded to elements * 4 bytes, is REALTOCHAR's source and what
    // an unknown mode must leave unchanged.
    const std::string packed_bytes = fuzz::assigned(data.ConsumeRemainingBytesAsString(), elements * 4);
    std::memcpy(packed.data(), packed_bytes.data(), elements * 4);
    for (std::size_t i = 0; i < elements; ++i) screened[i] = fuzz::float_from(untouched);
    const std::string screened_before = screened.bytes();

    charreal(string.data(), packed.data(), screened.data(), mode.data(), static_cast<std::int64_t>(n),
             static_cast<std::int64_t>(mode_text.size()));

    FUZZ_CHECK(mode.bytes() == mode_text, "the mode string was changed");
    const std::string word = without_trailing_blanks(mode_text);
    if (word == "REALTOCHAR") {
        FUZZ_CHECK(string.bytes() == packed_bytes.substr(0, n), "REALTOCHAR, %zu characters: not the packed bytes", n);
        FUZZ_CHECK(packed.bytes() == packed_bytes, "REALTOCHAR changed the packed array");
        FUZZ_CHECK(screened.bytes() == screened_before, "REALTOCHAR touched the screened array");
    } else if (word == "CHARTOREAL") {
        FUZZ_CHECK(string.bytes() == string_bytes, "CHARTOREAL changed the string");
        const std::string result = packed.bytes();
        // Only the first n bytes are pinned; the last element's padding bytes are left to the
        // routine, though they still feed the screening check through packed[i].
        FUZZ_CHECK(result.compare(0, n, string_bytes) == 0, "CHARTOREAL, %zu characters: packed bytes differ", n);
        for (std::size_t i = 0; i < elements; ++i) {
            const float element = packed[i];
            // Expected from the element as written: -0.5 gives +0.0 and 2.0 stays 2.0; a NaN fails
            // the comparison and is kept; comparing bits separates +0.0 from -0.0.
            const float expected = std::fabs(element) < 1.0f ? 0.0f : element;
            FUZZ_CHECK(fuzz::bits_of(screened[i]) == fuzz::bits_of(expected),
                       "element %zu: packed %08x, screened %08x, expected %08x", i, fuzz::bits_of(element),
                       fuzz::bits_of(screened[i]), fuzz::bits_of(expected));
        }
    } else {
        // Any other mode, including one that trims to nothing, must leave all three arrays byte
        // for byte as they were.
        FUZZ_CHECK(string.bytes() == string_bytes && packed.bytes() == packed_bytes &&
                       screened.bytes() == screened_before,
                   "mode \"%s\" is neither word, yet something changed", mode_text.c_str());
    }
    return 0;
}
