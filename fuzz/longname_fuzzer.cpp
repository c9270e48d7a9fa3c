// LONGNAME against a host whose LONGNAME_DLL writes random packed names, lengths and modes.
// The host checks what reaches it; after the call, both names must be as the routine's
// rules make them and no byte past either argument may have been touched.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "host_export.h"
#include "module.h"

namespace {

using Longname = void (*)(char*, char*, void*, std::int32_t*, std::int32_t*, std::int64_t, std::int64_t);
// The library's LONGNAME, taken once from the probe library's routine table in
// LLVMFuzzerInitialize; the two trailing int64 values are the character lengths of the first two
// arguments, as LLVMFuzzerTestOneInput passes them.
Longname longname;

// What the fuzzed host is to do in the one call it gets, and what it must be handed.
struct Script {
    // LONGNAME_DLL compares the first 8 and 80 bytes of the packed arrays it receives with these
    // texts.
    std::string short_sent, long_sent;  // the arguments, assigned to 8 and 80 characters
    // The addresses the host must receive unchanged: argument 3 and the caller's own length and
    // mode variables, not copies of them.
    const void* argument;
    std::int32_t* long_length;
    std::int32_t* mode;
    // The values the host must find in *long_length and *mode when it is called.
    std::int32_t long_length_sent, mode_sent;

    // Which of the four outputs the fuzzed host overwrites; each flag is drawn per input, and
    // writes_mode is true in 7 draws of 8.
    bool writes_names, writes_short_length, writes_long_length, writes_mode;
    // When writes_names is false, LONGNAME_DLL copies the sent names in here, so the expected
    // returned name is then the packed input itself.
    std::string short_written, long_written;  // 8 and 80 bytes
    std::int32_t short_length, long_length_after, mode_after;
    // Set by the host on entry, so a second call and a missing call are both caught.
    bool called;
};
// Shared by LLVMFuzzerTestOneInput, which fills it, and LONGNAME_DLL, which checks against it;
// reset with Script{} for each input.
Script script;

// The short-name length is the library's own and only the host sets it, so it carries over
// from one input to the next.
std::int32_t host_short_length = 0;

// Case 0 stays within 0 to limit, case 1 strays a few past either end (-3 to 83 for a limit of
// 80), and cases 2 and 3 take any int32, so half the draws are arbitrary.
std::int32_t length_from(FuzzedDataProvider& data, std::int32_t limit) {
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return data.ConsumeIntegralInRange<std::int32_t>(0, limit);
    case 1: return data.ConsumeIntegralInRange<std::int32_t>(-3, limit + 3);
    default: return data.ConsumeIntegral<std::int32_t>();
    }
}

// Half the draws fall in -1 to 4, the three modes the checks treat as returning names plus their
// neighbours; the rest are any int32.
std::int32_t mode_from(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<std::int32_t>(-1, 4) : data.ConsumeIntegral<std::int32_t>();
}

// The returned name as it must stand in an argument of `length` characters: the host's
// first `count` characters (count clamped to 0 and `limit`), then blanks.
std::string returned(const std::string& packed, std::int32_t count, std::int32_t limit, std::size_t length) {
    // Clamping keeps the count usable as a substring length: a count of 100 with limit 80 keeps 80
    // characters, and a count of -5 keeps none, so the whole argument is blank.
    const std::size_t kept = static_cast<std::size_t>(std::clamp(count, 0, limit));
    return fuzz::assigned(packed.substr(0, kept), length);
}

}  // namespace

// Checks everything the library hands over before writing anything, then applies only the writes
// the script asks for.
HOST_EXPORT void LONGNAME_DLL(float* short_packed, float* long_packed, void* argument, std::int32_t* long_length,
                              std::int32_t* mode, std::int32_t* short_length) {
    Script& s = script;
    FUZZ_CHECK(!s.called, "LONGNAME_DLL called twice");
    s.called = true;
    // The packed arrays are read as raw bytes: the library must have packed each name into exactly
    // 8 and 80 bytes.
    FUZZ_CHECK(std::string(reinterpret_cast<char*>(short_packed), 8) == s.short_sent, "wrong packed short name");
    FUZZ_CHECK(std::string(reinterpret_cast<char*>(long_packed), 80) == s.long_sent, "wrong packed long name");
    FUZZ_CHECK(argument == s.argument && long_length == s.long_length && mode == s.mode,
               "arguments 3 to 5 are not the caller's own");
    FUZZ_CHECK(*long_length == s.long_length_sent && *mode == s.mode_sent, "the length or the mode was changed");
    // The library must pass back the value the host last wrote, 0 before any write, so an input
    // depends on the short lengths written by earlier ones.
    FUZZ_CHECK(*short_length == host_short_length, "short length %d, the host last set %d", *short_length,
               host_short_length);

    if (s.writes_names) {
        std::memcpy(short_packed, s.short_written.data(), 8);
        std::memcpy(long_packed, s.long_written.data(), 80);
    } else {
        s.short_written = s.short_sent;
        s.long_written = s.long_sent;
    }
    // host_short_length follows the write, so both this input's expected short name and the next
    // input's check use the new value.
    if (s.writes_short_length) host_short_length = *short_length = s.short_length;
    if (s.writes_long_length) *long_length = s.long_length_after;
    if (s.writes_mode) *mode = s.mode_after;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fake_host::Library library = fake_host::open_probe("zelopen_probe");
    library.initialize();
    longname = reinterpret_cast<Longname>(library.routines.longname);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // Argument sizes of 0 to 24 and 0 to 120 straddle 8 and 80, so the packed names are cut in
    // some inputs and padded in others.
    const std::size_t short_size = data.ConsumeIntegralInRange<std::size_t>(0, 24);
    const std::size_t long_size = data.ConsumeIntegralInRange<std::size_t>(0, 120);
    std::int32_t long_length = length_from(data, 80);
    std::int32_t mode = mode_from(data);

    Script& s = script;
    s = Script{};
    s.writes_names = data.ConsumeBool();
    s.writes_short_length = data.ConsumeBool();
    s.writes_long_length = data.ConsumeBool();
    s.writes_mode = data.ConsumeIntegralInRange(0, 7) != 0;
    s.short_length = length_from(data, 8);
    s.long_length_after = length_from(data, 80);
    s.mode_after = mode_from(data);
    s.short_written = fuzz::assigned(data.ConsumeBytesAsString(8), 8);
    s.long_written = fuzz::assigned(data.ConsumeBytesAsString(80), 80);
    const std::string short_value = fuzz::assigned(data.ConsumeBytesAsString(short_size), short_size);
    const std::string long_value = fuzz::assigned(data.ConsumeRemainingBytesAsString(), long_size);

    // Buffers of exactly the argument lengths, so a byte written past either name falls outside
    // its buffer.
    fuzz::Exact<char> short_name(short_size), long_name(long_size);
    std::memcpy(short_name.data(), short_value.data(), short_size);
    std::memcpy(long_name.data(), long_value.data(), long_size);
    // A known text, so any change the library makes to argument 3 is seen after the call.
    const std::string argument_image = "host's own data";
    fuzz::Exact<char> argument(argument_image.size());
    std::memcpy(argument.data(), argument_image.data(), argument_image.size());

    s.short_sent = fuzz::assigned(short_value, 8);
    s.long_sent = fuzz::assigned(long_value, 80);
    s.argument = argument.data();
    s.long_length = &long_length;
    s.mode = &mode;
    s.long_length_sent = long_length;
    s.mode_sent = mode;
    // What the caller's variables must hold afterwards: the host's writes when it makes them, else
    // the values passed in.
    const std::int32_t long_length_after = s.writes_long_length ? s.long_length_after : long_length;
    const std::int32_t mode_after = s.writes_mode ? s.mode_after : mode;

    longname(short_name.data(), long_name.data(), argument.data(), &long_length, &mode,
             static_cast<std::int64_t>(short_size), static_cast<std::int64_t>(long_size));

    FUZZ_CHECK(s.called, "LONGNAME_DLL was not called");
    FUZZ_CHECK(argument.bytes() == argument_image, "argument 3 was touched");
    FUZZ_CHECK(long_length == long_length_after && mode == mode_after, "the host's length or mode was changed after the call");
    // Modes 2 and 3 return the short name, 1 and 3 the long one; any other mode, including 0, -1
    // and 4, must leave both names as they were.
    const bool short_back = mode_after == 2 || mode_after == 3;
    const bool long_back = mode_after == 1 || mode_after == 3;
    // Example: the host writes short length 5 into a 12-character argument, so the first 5 written
    // bytes must be followed by 7 blanks.
    const std::string short_expected =
        short_back ? returned(s.short_written, host_short_length, 8, short_size) : short_value;
    const std::string long_expected =
        long_back ? returned(s.long_written, long_length_after, 80, long_size) : long_value;
    FUZZ_CHECK(short_name.bytes() == short_expected, "mode %d, short length %d: wrong short name", mode_after,
               host_short_length);
    FUZZ_CHECK(long_name.bytes() == long_expected, "mode %d, long length %d: wrong long name", mode_after,
               long_length_after);
    return 0;
}
