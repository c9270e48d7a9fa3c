// The user-callable routines and the entry points, as a host with every service routine of the table
// sees them: what arrives at the host for each call a user subroutine makes.
#include <gtest/gtest.h>

#include <cstring>

#include "libraries.h"
#include "recording_host.h"

using fake_host::call_words;
using fake_host::calls;
using fake_host::word;
using Words20 = std::array<std::int64_t, 20>;

namespace {

// Every test reaches the user-callable routines through the one library that
// fake_host::probe_library returns, as user code would call them.
fake_host::Library& library() { return fake_host::probe_library(); }

void* routine(int slot) { return library().routines.service[slot]; }

class ServiceCalls : public ::testing::Test {
protected:
    // The library is fetched before the reset, so the recorded calls start empty whatever opening
    // it did, and each test sees only the calls it causes.
    void SetUp() override {
        library();
        fake_host::reset();
    }
    // Expects exactly one recorded call, then returns the latest, so a test fails on a routine
    // that reaches the host more or fewer times than once.
    const fake_host::Call& only_call() {
        EXPECT_EQ(calls().size(), 1u);
        return calls().back();
    }
};

// Distinct words that no frame holds by chance.
std::int64_t marker(int position) { return 0x5a5a000000000000 + position * 0x10001; }

// Words marker(1) to marker(N), e.g. marker(1) is 0x5a5a000000010001 and marker(2) is
// 0x5a5a000000020002, so a word that arrives displaced or changed is seen.
template <std::size_t N>
std::array<std::int64_t, N> markers() {
    std::array<std::int64_t, N> words{};
    for (std::size_t i = 0; i < N; ++i) words[i] = marker(static_cast<int>(i + 1));
    return words;
}

// Needs length at least text.size(); e.g. padded("HG", 7) gives "HG" and five blanks.
std::string padded(const std::string& text, std::size_t length) { return text + std::string(length - text.size(), ' '); }

// Results are compared as bit patterns, so a NaN's payload is checked exactly where == would call
// two NaNs unequal.
std::uint32_t bits(float value) {
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}
float from_bits(std::uint32_t pattern) {
    float result;
    std::memcpy(&result, &pattern, sizeof result);
    return result;
}

// ADDCOND's fourteen words must arrive in order, and each result comes back untouched, the NaN
// with payload 0x12345 bit for bit.
TEST_F(ServiceCalls, PassThroughHandsOnStackArgumentsAndResultsUnchanged) {
    call_words(routine(zel::service_ADDCOND), markers<14>());
    for (int i = 0; i < 14; ++i) EXPECT_EQ(only_call().words[i], marker(i + 1)) << "argument " << i + 1;

    const float nan_with_payload = from_bits(0x7fc12345u);
    fake_host::set_real_result(zel::service_ZELINT, nan_with_payload);
    EXPECT_EQ(bits(call_words<float>(routine(zel::service_ZELINT), markers<9>())), 0x7fc12345u);
    fake_host::set_real_result(zel::service_TPHASE, -2.5f);
    EXPECT_EQ(call_words<float>(routine(zel::service_TPHASE), markers<2>()), -2.5f);
    fake_host::set_integer_result(zel::service_NOCOND, -7);
    EXPECT_EQ(call_words<std::int32_t>(routine(zel::service_NOCOND), markers<8>()), -7);
    fake_host::set_integer_result(zel::service_IELEMTYPE, 123456);
    EXPECT_EQ(call_words<std::int32_t>(routine(zel::service_IELEMTYPE), markers<1>()), 123456);
}

// Eight words passed, only the first six reach the host; the words in positions seven and eight
// must differ from the caller's markers.
TEST_F(ServiceCalls, TunitsHandsTheHostOnlySixArguments) {
    call_words(routine(zel::service_TUNITS), markers<8>());
    const auto& received = only_call().words;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(received[i], marker(i + 1));
    EXPECT_NE(received[6], marker(7));
    EXPECT_NE(received[7], marker(8));
}

// A caller's variable shorter than the length the host is told: the host gets a scratch of
// that length holding the variable's value padded with blanks, and what it writes there is
// assigned back to the variable's own length. Guard bytes follow every variable.
TEST_F(ServiceCalls, ShortCharacterVariablesAreNeverReadOrWrittenPastTheirEnd) {
    constexpr char guard = '#';
    struct Variable {
        std::string text;
        explicit Variable(const std::string& value) : text(value + std::string(8, guard)) {}
        char* data() { return text.data(); }
    };
    // Told lengths are 80, 80, 7 and 7: desc (11) and hgrp (2) are shorter than told, text2 (80)
    // and sgrp (7) exactly as long.
    Variable desc("description"), text2(std::string(80, 't')), hgrp("HG"), sgrp(std::string(7, 's'));
    std::string seen[4];
    // The host reads each of the four character arguments for the length it is told in words 9 to
    // 12, then fills it with 'A' + i.
    fake_host::set_behaviour(zel::service_GENERIC, [&](const fake_host::Words& w) {
        for (int i = 0; i < 4; ++i) {
            seen[i].assign(fake_host::pointer<char>(w[1 + i]), static_cast<std::size_t>(w[8 + i]));
            std::memset(fake_host::pointer<char>(w[1 + i]), 'A' + i, static_cast<std::size_t>(w[8 + i]));
        }
    });
    std::int64_t explicit_words[4] = {};
    // Eight explicit words, then the caller's lengths 11, 80, 2 and 7.
    call_words(routine(zel::service_GENERIC),
               std::array<std::int64_t, 12>{word(&explicit_words[0]), word(desc.data()), word(text2.data()),
                                            word(hgrp.data()), word(sgrp.data()), word(&explicit_words[1]),
                                            word(&explicit_words[2]), word(&explicit_words[3]), 11, 80, 2, 7});
    const auto& received = only_call().words;
    // The host is told the table's lengths, not the caller's 11 and 2.
    EXPECT_EQ((std::vector<std::int64_t>(received.begin() + 8, received.begin() + 12)), (std::vector<std::int64_t>{80, 80, 7, 7}));
    EXPECT_EQ(received[2], word(text2.data())) << "a long enough variable is handed on itself";
    EXPECT_EQ(received[4], word(sgrp.data()));
    // desc reaches the host as an 80-character scratch holding its 11 characters and 69 blanks;
    // only its first 11 are assigned back, so its guard stays intact.
    EXPECT_EQ(seen[0], padded("description", 80));
    EXPECT_EQ(seen[2], padded("HG", 7));
    EXPECT_EQ(desc.text, std::string(11, 'A') + std::string(8, guard));
    EXPECT_EQ(text2.text, std::string(80, 'B') + std::string(8, guard));
    EXPECT_EQ(hgrp.text, std::string(2, 'C') + std::string(8, guard));
    EXPECT_EQ(sgrp.text, std::string(7, 'D') + std::string(8, guard));

    // USER_TINTERPINIT's name is only read: the host sees it padded, nothing is written back.
    fake_host::reset();
    // A variable of length 3 is told to the host as 7 and seen as "ABC" padded with four blanks;
    // the guard bytes are never read.
    fake_host::set_behaviour(zel::service_USER_TINTERPINIT, [&](const fake_host::Words& w) {
        seen[0].assign(fake_host::pointer<char>(w[0]), static_cast<std::size_t>(w[1]));
    });
    const std::string name = "ABC" + std::string(8, guard);
    call_words(routine(zel::service_USER_TINTERPINIT), std::array<std::int64_t, 2>{word(name.data()), 3});
    EXPECT_EQ(seen[0], "ABC    ");
    EXPECT_EQ(only_call().words[1], 7);
}

// NAMEEXP's result holds at most its own length: a shorter one gets the first characters,
// a longer one the seven and keeps the rest.
TEST_F(ServiceCalls, NameexpWritesNoMoreThanItsResultHolds) {
    // Caller order is result address, result length, argument; the host receives argument, result
    // and 7, and always writes seven characters.
    std::int64_t argument = 42;
    fake_host::set_behaviour(zel::service_NAMEEXP, [&](const fake_host::Words& w) {
        EXPECT_EQ(w[0], word(&argument));
        EXPECT_EQ(w[2], 7);
        std::memcpy(fake_host::pointer<char>(w[1]), "HEATER1", 7);
    });
    const struct {
        std::int64_t result_length;
        const char* result;
    } cases[] = {{3, "HEA#######"}, {0, "##########"}, {-1, "##########"}, {7, "HEATER1###"}, {9, "HEATER1###"}};
    for (const auto& c : cases) {
        // Cleared per case, so each case must add exactly one call.
        calls().clear();
        char result[10];
        std::memset(result, '#', sizeof result);
        call_words(routine(zel::service_NAMEEXP), std::array<std::int64_t, 3>{word(result), c.result_length, word(&argument)});
        EXPECT_EQ(std::string(result, 10), c.result) << "result length " << c.result_length;
        EXPECT_EQ(calls().size(), 1u);
    }
}

// USER1's 17 and USERF's 18 arguments must be recorded unchanged, including a null in the fifth
// position.
TEST_F(ServiceCalls, EntryPointsHandOnEveryArgumentBitForBit) {
    void* arguments[18];
    for (int i = 0; i < 18; ++i) arguments[i] = reinterpret_cast<void*>(static_cast<std::intptr_t>(marker(i + 1)));
    arguments[4] = nullptr;
    // For USER1 the tenth argument is the address of an int holding 0, so an entry point that
    // reads a flag there reads a valid word.
    int flag = 0;
    arguments[9] = &flag;
    auto& lib = library();
    lib.user1(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5],
              arguments[6], arguments[7], arguments[8], arguments[9], arguments[10], arguments[11],
              arguments[12], arguments[13], arguments[14], arguments[15], arguments[16]);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(lib.routines.user1_arguments[i], arguments[i]) << "USER1 argument " << i + 1;

    arguments[9] = reinterpret_cast<void*>(static_cast<std::intptr_t>(marker(10)));
    lib.userf(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5],
              arguments[6], arguments[7], arguments[8], arguments[9], arguments[10], arguments[11],
              arguments[12], arguments[13], arguments[14], arguments[15], arguments[16], arguments[17]);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(lib.routines.userf_arguments[i], arguments[i]) << "USERF argument " << i + 1;
    // Neither entry point reached any host routine here.
    EXPECT_TRUE(calls().empty());
}

}  // namespace
