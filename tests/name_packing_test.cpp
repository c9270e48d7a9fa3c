// CHARREAL and LONGNAME, called as user code calls them, with the host's LONGNAME_DLL
// scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "libraries.h"
#include "recording_host.h"

using fake_host::calls;
using fake_host::pointer;
using fake_host::word;

namespace {

// Looks up the routine addresses the probe module handed out, so each test calls CHARREAL and
// LONGNAME through the same entry points user code links to.
const probe::Routines& routines() { return fake_host::probe_library().routines; }

// Passes the string, both arrays and the mode, then the two character lengths as trailing 64-bit
// arguments, string before mode. The length may be shorter than the string: a later test passes 10
// for a 12-character string to show that bytes past it stay untouched.
void charreal(std::string& string, std::size_t length, float* packed, float* screened, const std::string& mode) {
    using Charreal = void (*)(char*, float*, float*, const char*, std::int64_t, std::int64_t);
    reinterpret_cast<Charreal>(routines().charreal)(string.data(), packed, screened, mode.data(),
                                                    static_cast<std::int64_t>(length), static_cast<std::int64_t>(mode.size()));
}

// Reads an element's bits through memcpy so that a kept NaN, or +0.0 against -0.0, can be compared
// exactly, which float equality cannot do.
std::uint32_t element_bits(const float* array, int i) {
    std::uint32_t bits;
    std::memcpy(&bits, array + i, sizeof bits);
    return bits;
}

std::string bytes_of(const float* array, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(array), count);
}

// Fills every array slot beforehand, so a slot still holding it shows the routine never wrote
// there.
constexpr float sentinel = -12345.0f;

TEST(Charreal, PacksCharactersInMemoryOrderWithAScreenedCopy) {
    const struct {
        std::string string;
        std::string packed_bytes;                // the elements written, a partial one filled with blanks
        std::vector<bool> screened_is_copy;      // otherwise +0.0
    } cases[] = {
        {"ABCDAB  ", "ABCDAB  ", {true, false}},
        {"ABCDEFGHIJ", "ABCDEFGHIJ  ", {true, true, false}},
        {"1234", "1234", {false}},
        {"AB", "AB  ", {false}},
        {std::string("\xff\xff\xff\x7f", 4), std::string("\xff\xff\xff\x7f", 4), {true}},  // a NaN is kept
        {std::string("AB\x00\x80", 4), std::string("AB\x00\x80", 4), {false}},  // a tiny negative becomes +0.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed_bytes);
        float packed[8], screened[8];
        std::fill(packed, packed + 8, sentinel);
        std::fill(screened, screened + 8, sentinel);
        std::string string = c.string;
        charreal(string, string.size(), packed, screened, "CHARTOREAL");
        // Four characters make one element, so "ABCDEFGHIJ" gives three: "ABCD", "EFGH" and "IJ"
        // followed by two blanks.
        const std::size_t elements = c.screened_is_copy.size();
        EXPECT_EQ(bytes_of(packed, elements * 4), c.packed_bytes);
        for (std::size_t i = 0; i < elements; ++i) {
            // Each screened element must be either the packed element bit for bit or all-zero
            // bits; the packed bytes alone cannot show which.
            EXPECT_EQ(element_bits(screened, static_cast<int>(i)), c.screened_is_copy[i] ? element_bits(packed, static_cast<int>(i)) : 0u)
                << "element " << i + 1;
        }
        // The slot after the last element must still hold the sentinel, showing that neither array
        // was written past ceil(length / 4) elements.
        EXPECT_EQ(packed[elements], sentinel);
        EXPECT_EQ(screened[elements], sentinel);
    }
}

TEST(Charreal, CopiesPackedBytesBackIntoTheStringOnly) {
    float packed[3];
    std::memcpy(packed, "0123456789ab", 12);
    float screened[3] = {sentinel, sentinel, sentinel};
    std::string string = "..........XY";
    // With REALTOCHAR only the first 10 packed bytes go into the string, so "XY" survives, and the
    // screened array is never written.
    charreal(string, 10, packed, screened, "REALTOCHAR");
    EXPECT_EQ(string, "0123456789XY");
    for (float element : screened) EXPECT_EQ(element, sentinel);
}

TEST(Charreal, ModesAreComparedWithTrailingBlanksIgnoredAndCaseKept) {
    const struct {
        std::string mode;
        bool packs;
    } cases[] = {
        {"CHARTOREAL", true}, {"CHARTOREAL     ", true}, {"chartoreal", false},
        {" CHARTOREAL", false}, {"CHARTOREA", false}, {"CHARTOREALX", false}, {"", false},
    };
    for (const auto& c : cases) {
        float packed[1] = {sentinel}, screened[1] = {sentinel};
        std::string string = "WXYZ";
        charreal(string, 4, packed, screened, c.mode);
        // A mode counts as CHARTOREAL only if the first element now holds "WXYZ"; each other mode
        // must leave the sentinel.
        EXPECT_EQ(bytes_of(packed, 4) == "WXYZ", c.packs) << '"' << c.mode << '"';
    }
    float packed[1] = {sentinel}, screened[1] = {sentinel};
    std::string string = "WXYZ";
    // Trailing blanks are also ignored for REALTOCHAR, so the data flows the other way: packed
    // keeps the sentinel and the string is overwritten with its bytes.
    charreal(string, 4, packed, screened, "REALTOCHAR  ");
    EXPECT_EQ(bytes_of(packed, 4), bytes_of(std::array<float, 1>{sentinel}.data(), 4));
    EXPECT_NE(string, "WXYZ");
}

TEST(Charreal, AnEmptyStringChangesNothing) {
    for (const char* mode : {"CHARTOREAL", "REALTOCHAR"}) {
        float packed[1] = {sentinel}, screened[1] = {sentinel};
        std::string string = "KEEP";
        // A zero length leaves the string and both arrays untouched in either mode.
        charreal(string, 0, packed, screened, mode);
        EXPECT_EQ(packed[0], sentinel);
        EXPECT_EQ(screened[0], sentinel);
        EXPECT_EQ(string, "KEEP");
    }
}

// What the host's LONGNAME_DLL does in a case; nullopt leaves the value alone.
struct HostAnswer {
    std::int32_t mode;
    // Written through the sixth word of the host call; nullopt lets the routine keep whatever
    // short length it already holds.
    std::optional<std::int32_t> short_length;
    // Written back into the caller's long_length, which the routine then uses to clamp the long
    // name.
    std::optional<std::int32_t> long_length;
};

const std::string host_short = "HOSTSHRT";
// Fifteen characters plus 65 make exactly the 80 the packed long name holds.
const std::string host_long = "HOST-LONG-NAME-" + std::string(65, 'L');

struct LongnameCall {
    std::string short_name;
    std::string long_name;
    std::string received_short;  // the packed names as the host saw them
    std::string received_long;
};

LongnameCall longname(std::string short_name, std::string long_name, std::int32_t long_length, const HostAnswer& answer) {
    LongnameCall call;
    int argument = 0;
    // Starts at 3 so the host sees a known value; the host overwrites it with answer.mode.
    std::int32_t mode = 3;
    fake_host::reset();
    fake_host::set_behaviour(zel::service_LONGNAME_DLL, [&](const fake_host::Words& w) {
        call.received_short = bytes_of(pointer<float>(w[0]), 8);
        call.received_long = bytes_of(pointer<float>(w[1]), 80);
        // The argument, long_length and mode pointers must reach the host unchanged, so the host's
        // writes land in this function's variables.
        EXPECT_EQ(w[2], word(&argument));
        EXPECT_EQ(w[3], word(&long_length));
        EXPECT_EQ(w[4], word(&mode));
        // The host rewrites both packed names in every mode; only the mode decides which of them
        // the routine copies back.
        std::memcpy(pointer<float>(w[0]), host_short.data(), 8);
        std::memcpy(pointer<float>(w[1]), host_long.data(), 80);
        *pointer<std::int32_t>(w[4]) = answer.mode;
        if (answer.short_length) *pointer<std::int32_t>(w[5]) = *answer.short_length;
        if (answer.long_length) *pointer<std::int32_t>(w[3]) = *answer.long_length;
    });
    using Longname = void (*)(char*, char*, void*, std::int32_t*, std::int32_t*, std::int64_t, std::int64_t);
    reinterpret_cast<Longname>(routines().longname)(short_name.data(), long_name.data(), &argument, &long_length, &mode,
                                                    static_cast<std::int64_t>(short_name.size()),
                                                    static_cast<std::int64_t>(long_name.size()));
    EXPECT_EQ(calls().size(), 1u);
    call.short_name = short_name;
    call.long_name = long_name;
    return call;
}

TEST(Longname, ModesBringBackTheNamesTheHostWroteWithTheirLengthsClamped) {
    const std::string short_in = "SHORT1  ";
    const std::string long_in = "a long name" + std::string(79, '.');
    const struct {
        const char* what;
        HostAnswer answer;
        std::string short_out;
        std::string long_out;
    } cases[] = {
        {"mode 0", {0, 5, 12}, short_in, long_in},
        {"mode 4", {4, 5, 12}, short_in, long_in},
        {"mode -1", {-1, 5, 12}, short_in, long_in},
        {"mode 1", {1, 5, 12}, short_in, host_long.substr(0, 12) + std::string(78, ' ')},
        {"mode 2", {2, 5, 12}, "HOSTS   ", long_in},
        {"mode 3", {3, 8, 0}, "HOSTSHRT", std::string(90, ' ')},
        {"lengths past the packed names", {3, 99, 200}, "HOSTSHRT", host_long + std::string(10, ' ')},
        {"negative lengths", {3, -4, -80}, std::string(8, ' '), std::string(90, ' ')},
    };
    for (const auto& c : cases) {
        // The 33 passed in never matters, because every case has the host overwrite long_length
        // before the routine uses it.
        const LongnameCall call = longname(short_in, long_in, 33, c.answer);
        // Worked case "mode 2": the short length is 5, so "HOSTS" is copied back and the rest of
        // the 8-character name is blanked. Lengths above the packed size are clamped to 8 or 80,
        // and negative lengths are treated as zero, giving an all-blank name.
        EXPECT_EQ(call.short_name, c.short_out) << c.what;
        EXPECT_EQ(call.long_name, c.long_out) << c.what;
    }
}

TEST(Longname, NamesReachTheHostAsEightAndEightyCharacters) {
    // The 12-character short name is cut to 8 before the host sees it, and the 20-character long
    // name is blank-padded to 80.
    LongnameCall call = longname("TWELVECHARSX", "twenty characters...", 20, {2, 8, std::nullopt});
    EXPECT_EQ(call.received_short, "TWELVECH");
    EXPECT_EQ(call.received_long, "twenty characters..." + std::string(60, ' '));
    // With short length 8 the host's 8 characters come back and the remaining 4 positions are
    // blanked.
    EXPECT_EQ(call.short_name, "HOSTSHRT    ") << "all twelve positions rewritten";
    EXPECT_EQ(call.long_name, "twenty characters...");
}

TEST(Longname, TheShortLengthStaysWhatTheHostLastSet) {
    longname("A", "B", 1, {2, 3, std::nullopt});
    // The host writes no short length here, so the 3 set by the previous call still applies: "HOS"
    // followed by six blanks across the 9 positions.
    const LongnameCall call = longname("SHORTNAME", "B", 1, {2, std::nullopt, std::nullopt});
    EXPECT_EQ(call.short_name, "HOS      ");
}

}  // namespace
