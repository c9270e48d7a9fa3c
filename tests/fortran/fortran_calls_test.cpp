// User subroutines written in Fortran and compiled with gfortran into a module: what the host
// sees of their calls, and what the Fortran code gets back.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "fortran_probe.h"
#include "libraries.h"
#include "recording_host.h"

using fake_host::calls;
using fake_host::pointer;

namespace {

// The lambda runs once, on first use, so every test shares one loaded and bound module and
// whatever data the earlier tests left in it.
const fake_host::Library& probe() {
    static const fake_host::Library opened = [] {
        fake_host::Library library = fake_host::open_module("zelopen_fortran_probe");
        library.initialize();
        return library;
    }();
    return opened;
}

// What the host hands the probe's USER1 and what it hands back; io(11) on are outputs.
struct Exchange {
    // Fortran's io(k) is io[k - 1] here; the highest word any test reads is io(61).
    std::array<std::int32_t, 64> io{};
    std::array<float, 4> q{};
};

// Only IO, T, Q, TIME and the flag are real; the other twelve USER1 arguments are null, so a probe
// mode must not touch them.
void call_probe(fortran_probe::Flag flag, Exchange& exchange) {
    int call_flag = flag;
    double t[1] = {0};
    double time = 0;
    probe().user1(exchange.io.data(), t, nullptr, exchange.q.data(), nullptr, nullptr, &time, nullptr,
                  nullptr, &call_flag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The bytes of the Fortran characters that the probe left in io, from io(first) on.
std::string text_at(const Exchange& exchange, int first, std::size_t length) {
    // first is a Fortran index from 1, so io(11) is io[10]; the text runs on across words, four
    // characters to each.
    return std::string(reinterpret_cast<const char*>(&exchange.io[first - 1]), length);
}

// Pads with blanks the way Fortran fills a CHARACTER variable; a longer text is kept whole.
std::string padded(const std::string& text, std::size_t length) {
    std::string result = text;
    result.resize(length, ' ');
    return result;
}

// io is INTEGER, so a REAL the probe stores there is compared by its bit pattern.
std::uint32_t bits(float value) {
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

class FortranCalls : public ::testing::Test {
protected:
    void SetUp() override {
        probe();
        fake_host::reset();
    }
};

TEST_F(FortranCalls, GenericTellsTheHostItsLengthsAndNamarTheCallers) {
    fake_host::set_behaviour(zel::service_GENERIC, [](const fake_host::Words& w) {
        EXPECT_EQ(*pointer<std::int32_t>(w[0]), 1001);
        // Words 9 to 12 are the hidden lengths gfortran appends after the eight explicit
        // arguments: 80 and 80 for the two texts, 7 and 7 for the group names.
        EXPECT_EQ((std::array<std::int64_t, 4>{w[8], w[9], w[10], w[11]}), (std::array<std::int64_t, 4>{80, 80, 7, 7}));
        std::memcpy(pointer<char>(w[1]), padded("Time Variable Heater Control", 80).data(), 80);
        std::memcpy(pointer<char>(w[2]), padded("second text", 80).data(), 80);
        std::memcpy(pointer<char>(w[3]), "HEATERS", 7);
        std::memcpy(pointer<char>(w[4]), "SENSORS", 7);
        // REAL element 4 and integer element 104, which the probe copies back to io(55) and
        // io(56).
        pointer<float>(w[5])[3] = 12.5f;
        pointer<std::int32_t>(w[6])[103] = -104;
        *pointer<std::int32_t>(w[7]) = 3;
    });
    std::vector<std::int64_t> namar_lengths;
    fake_host::set_behaviour(zel::service_NAMAR, [&](const fake_host::Words& w) {
        namar_lengths.push_back(w[3]);
        const bool heaters = std::string(pointer<char>(w[0]), 7) == "HEATERS";
        const std::int32_t count = heaters ? 4 : 2;
        // Heaters get nodes 100 to 103 and sensors 200 and 201, so each group's count and last
        // node tell the two apart.
        for (std::int32_t i = 0; i < count; ++i) pointer<std::int32_t>(w[1])[i] = (heaters ? 100 : 200) + i;
        *pointer<std::int32_t>(w[2]) = count;
    });
    Exchange exchange;
    exchange.io[0] = 1001;
    call_probe(fortran_probe::generic_and_namar, exchange);

    EXPECT_EQ(text_at(exchange, 11, 80), padded("Time Variable Heater Control", 80));
    EXPECT_EQ(text_at(exchange, 31, 80), padded("second text", 80));
    // Eight characters read back: the seven the host wrote, then a blank.
    EXPECT_EQ(text_at(exchange, 51, 8), "HEATERS ");
    EXPECT_EQ(text_at(exchange, 53, 8), "SENSORS ");
    EXPECT_EQ(exchange.io[54], static_cast<std::int32_t>(bits(12.5f)));
    EXPECT_EQ(exchange.io[55], -104);
    EXPECT_EQ(exchange.io[56], 3);
    // io(58) to io(61) hold each group's count and last node: 4 heaters ending at 103, 2 sensors
    // ending at 201.
    EXPECT_EQ((std::vector<std::int32_t>(exchange.io.begin() + 57, exchange.io.begin() + 61)),
              (std::vector<std::int32_t>{4, 103, 2, 201}));
    // The probe passes the heater group as a 7-character substring, the sensor group whole.
    EXPECT_EQ(namar_lengths, (std::vector<std::int64_t>{7, 9}));
}

TEST_F(FortranCalls, NameexpIsACharacterSevenFunctionBesideTheFortranRunTime) {
    fake_host::set_behaviour(zel::service_NAMEEXP, [](const fake_host::Words& w) {
        EXPECT_EQ(*pointer<std::int32_t>(w[0]), 42);
        // The hidden length after NAMEEXP's two explicit arguments: the CHARACTER*7 result.
        EXPECT_EQ(w[2], 7);
        std::memcpy(pointer<char>(w[1]), "HEATER1", 7);
    });
    Exchange exchange;
    exchange.io[0] = 42;
    call_probe(fortran_probe::name_function, exchange);
    EXPECT_EQ(calls().size(), 2u);
    // io(11) to io(12) hold the result with a trailing '#'; io(13) onward hold it blank-padded to
    // 12; io(16) onward hold the identifier 42 read as "  000042".
    EXPECT_EQ(text_at(exchange, 11, 8), "HEATER1#");
    EXPECT_EQ(text_at(exchange, 13, 12), "HEATER1     ");
    EXPECT_EQ(text_at(exchange, 16, 8), "  000042");
}

TEST_F(FortranCalls, LongnameAndCharrealPackTheFortranStrings) {
    fake_host::set_behaviour(zel::service_LONGNAME_DLL, [](const fake_host::Words& w) {
        EXPECT_EQ(std::string(pointer<char>(w[0]), 8), "SHORTNAM");
        EXPECT_EQ(std::string(pointer<char>(w[1]), 80), padded("A LONG NAME", 80));
        EXPECT_EQ(*pointer<std::int32_t>(w[2]), 77);
        EXPECT_EQ(*pointer<std::int32_t>(w[3]), 11);
        // The host rewrites the short name and reports a length of 4 in argument 6, then writes a
        // new long name and a length of 14. The probe keeps only "HOST" and 14 characters of the
        // long name.
        std::memcpy(pointer<char>(w[0]), "HOSTXXXX", 8);
        *pointer<std::int32_t>(w[5]) = 4;
        std::memcpy(pointer<char>(w[1]), padded("HOST LONG NAME", 80).data(), 80);
        *pointer<std::int32_t>(w[3]) = 14;
    });
    Exchange exchange;
    exchange.io[0] = 77;
    exchange.io[1] = 11;
    exchange.io[2] = 3;
    call_probe(fortran_probe::packed_names, exchange);
    EXPECT_EQ(text_at(exchange, 11, 12), "HOST        ");
    EXPECT_EQ(text_at(exchange, 14, 20), "HOST LONG NAME      ");
    // io(19) gets the length the host wrote back; io(20) still shows the 3 passed in io(3).
    EXPECT_EQ(exchange.io[18], 14);
    EXPECT_EQ(exchange.io[19], 3);

    EXPECT_EQ(text_at(exchange, 21, 10), "ABCDEFGHIJ");
    EXPECT_EQ(exchange.io[23], exchange.io[20]) << "four capitals are copied to the screened array";
    EXPECT_EQ(exchange.io[24], exchange.io[21]);
    EXPECT_EQ(exchange.io[25], 0) << "I, J and two more bytes read below 1.0";
    EXPECT_EQ(text_at(exchange, 27, 12), "ABCDEFGHIJ##");
}

TEST_F(FortranCalls, FixedLengthsReplaceTheLengthsGfortranPasses) {
    const struct {
        int slot;
        int explicit_arguments;
        std::vector<std::pair<int, std::string>> texts;  // argument position, its characters
        std::vector<std::int64_t> lengths;
        // When true, only the low 32 bits of each hidden-length word are compared.
        bool host_takes_32_bit_lengths;
    } cases[] = {
        {zel::service_DESCRIP, 11, {{2, "DESCRIPTION"}, {3, "ABBREV"}, {7, "GROUP3"}}, {40, 8, 8, 7, 7, 7}, true},
        {zel::service_READPROP2, 8, {{2, "AB"}, {5, "GH"}}, {1, 1, 1, 1}, false},
        {zel::service_WREAD78_DLL, 9, {{9, "WREAD"}}, {3}, false},
        {zel::service_USER_TINTERPINIT, 1, {{1, "TABLE12345"}}, {7}, false},
        // PELTIER passes the caller's lengths on.
        {zel::service_PELTIER, 11, {{10, "HOT"}, {11, "COLD12"}}, {3, 6}, true},
    };
    // The explicit arguments are the probe's own variables, read while the call lasts.
    std::vector<std::string> texts_seen[zel::service_count];
    for (const auto& c : cases) {
        // c and texts_seen are captured by reference; both outlive the probe call that runs the
        // behaviours.
        fake_host::set_behaviour(c.slot, [&c, &texts_seen](const fake_host::Words& w) {
            for (const auto& [position, text] : c.texts) {
                texts_seen[c.slot].emplace_back(pointer<char>(w[position - 1]), text.size());
            }
        });
    }
    Exchange exchange;
    call_probe(fortran_probe::fixed_lengths, exchange);

    // One recorded call per case, in the table's order, so calls()[i] pairs with cases[i].
    ASSERT_EQ(calls().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& call = calls()[i];
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(call.slot, c.slot);
        std::vector<std::string> expected_texts;
        for (const auto& [position, text] : c.texts) expected_texts.push_back(text);
        EXPECT_EQ(texts_seen[c.slot], expected_texts);
        for (std::size_t l = 0; l < c.lengths.size(); ++l) {
            // Hidden lengths follow the explicit arguments. DESCRIP's six lengths are words[11] to
            // words[16]. READPROP2 shows 1 for each, though the probe passed "AB" and "GH".
            const std::int64_t length = call.words[c.explicit_arguments + l];
            EXPECT_EQ(c.host_takes_32_bit_lengths ? static_cast<std::int32_t>(length) : length, c.lengths[l])
                << "length " << l + 1;
        }
    }
}

TEST_F(FortranCalls, HostFunctionsReturnTheirValuesToFortran) {
    fake_host::set_real_result(zel::service_ZELINT, -3.75f);
    fake_host::set_real_result(zel::service_TPHASE, 1e-30f);
    fake_host::set_integer_result(zel::service_NOCOND, -7);
    fake_host::set_integer_result(zel::service_IELEMTYPE, 123456);
    Exchange exchange;
    call_probe(fortran_probe::functions, exchange);
    EXPECT_EQ(exchange.q[0], -3.75f);
    EXPECT_EQ(exchange.q[1], 1e-30f);
    EXPECT_EQ(exchange.io[10], -7);
    EXPECT_EQ(exchange.io[11], 123456);
    // The functions must be called one each, in the order the probe's Q and io results are read.
    std::vector<int> slots;
    for (const auto& call : calls()) slots.push_back(call.slot);
    EXPECT_EQ(slots, (std::vector<int>{zel::service_ZELINT, zel::service_TPHASE, zel::service_NOCOND, zel::service_IELEMTYPE}));
}

// A user's CHARACTER*20 description beside other variables in a COMMON block: the host is
// told 80 characters and writes them, the variable gets its first 20, the neighbours none.
TEST_F(FortranCalls, ShortVariablesKeepTheirNeighbours) {
    std::string seen_desc, seen_hgrp;
    fake_host::set_behaviour(zel::service_GENERIC, [&](const fake_host::Words& w) {
        // The lengths the host is told stay 80 and 7 even though the probe's variables are
        // shorter.
        EXPECT_EQ((std::array<std::int64_t, 4>{w[8], w[9], w[10], w[11]}), (std::array<std::int64_t, 4>{80, 80, 7, 7}));
        seen_desc.assign(pointer<char>(w[1]), 80);
        seen_hgrp.assign(pointer<char>(w[3]), 7);
        std::memcpy(pointer<char>(w[1]), padded("Time Variable Heater Control", 80).data(), 80);
        std::memcpy(pointer<char>(w[3]), "HEATERS", 7);
    });
    fake_host::set_behaviour(zel::service_NAMEEXP, [](const fake_host::Words& w) {
        std::memcpy(pointer<char>(w[1]), "NODE123", 7);
    });
    Exchange exchange;
    exchange.io[0] = 1001;
    call_probe(fortran_probe::short_variables, exchange);
    // The host is given the 20-character variable blank-padded to 80, not the COMMON neighbours
    // that follow it.
    EXPECT_EQ(seen_desc, padded("twenty characters at", 80));
    // The shorter heater-group variable reaches the host blank-padded to seven characters.
    EXPECT_EQ(seen_hgrp, "HGR    ");
    EXPECT_EQ(text_at(exchange, 11, 20), "Time Variable Heater");
    // Only "HEA" of the seven characters the host wrote lands in the shorter variable; the '.'
    // after it is untouched.
    EXPECT_EQ(text_at(exchange, 16, 4), "HEA.");
    EXPECT_EQ(text_at(exchange, 17, 8), "NODE1...");
    // The next 48 bytes, io(19) to io(30), keep the probe's '#' fill: nothing spilled into them.
    EXPECT_EQ(text_at(exchange, 19, 48), std::string(48, '#'));
}

TEST_F(FortranCalls, CommonBlocksAreTheBlocksTheHostMoves) {
    // The blocks moved as images; the probe reads them in this order, then the two REALs.
    std::vector<fake_host::SharedBlock> blocks;
    // Blocks passed in a register are the two REALs, set further down through their own InitData_.
    for (const auto& block : fake_host::shared_blocks) {
        if (!block.in_register) blocks.push_back(block);
    }
    // Each block's first and last words are told apart by the block.
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::vector<std::int32_t> image(blocks[b].size / 4);
        // Block b's first and last words are 10b+1 and 10b+2, for example 21 and 22 for the third
        // block; the probe reports them in io(11) onward, two per block.
        image.front() = static_cast<std::int32_t>(10 * b + 1);
        image.back() = static_cast<std::int32_t>(10 * b + 2);
        reinterpret_cast<void (*)(const void*)>(fake_host::module_function(
            probe().module, (std::string("InitData_") + blocks[b].name).c_str()))(image.data());
    }
    using InitReal = void (*)(std::uint64_t);
    // The REAL's bits sit in the low half of the 64-bit word with the upper half all ones; the
    // expected io(19) shows only the low 32 bits arrive.
    reinterpret_cast<InitReal>(fake_host::module_function(probe().module, "InitData_PRTFLG"))(0xffffffff80000000u);
    reinterpret_cast<InitReal>(fake_host::module_function(probe().module, "InitData_TDMAX"))(0x7fc01234u);

    Exchange exchange;
    exchange.io[0] = 500;
    call_probe(fortran_probe::shared_blocks, exchange);
    // io(19) and io(20) hold the two REALs' bits unchanged from the values passed in.
    EXPECT_EQ((std::vector<std::int32_t>(exchange.io.begin() + 10, exchange.io.begin() + 20)),
              (std::vector<std::int32_t>{1, 2, 11, 12, 21, 22, 31, 32, static_cast<std::int32_t>(0x80000000u), 0x7fc01234}));

    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::vector<std::int32_t> area(blocks[b].size / 4);
        // Reads each block back: the first word is still what InitData_ set, and the last is 500 +
        // b, written by the probe from io(1) = 500.
        fake_host::get_data(probe().module, blocks[b].name)(area.data());
        EXPECT_EQ(area.front(), static_cast<std::int32_t>(10 * b + 1)) << blocks[b].name;
        EXPECT_EQ(area.back(), static_cast<std::int32_t>(500 + b)) << blocks[b].name;
    }
    float prtflg = 0, tdmax = 0;
    fake_host::get_data(probe().module, "PRTFLG")(&prtflg);
    fake_host::get_data(probe().module, "TDMAX")(&tdmax);
    // The values the probe's shared-blocks mode left in PRTFLG and TDMAX, read back through
    // GetData_.
    EXPECT_EQ(prtflg, -2.5f);
    EXPECT_EQ(tdmax, 1.0e30f);
}

TEST_F(FortranCalls, FortranUser1AndUserfGetEveryArgumentInItsPosition) {
    std::int32_t integers[18];
    for (auto& integer : integers) integer = -1;
    double t = 0, time = 0;
    float q = 0;
    int flag = fortran_probe::argument_positions;
    // Each pointer argument aims at integers[position - 1], so a value written into the wrong
    // argument shows at the wrong index. T, Q, TIME and the flag take positions 2, 4, 7 and 10.
    probe().user1(&integers[0], &t, &integers[2], &q, &integers[4], &integers[5], &time, &integers[7],
                  &integers[8], &flag, &integers[10], &integers[11], &integers[12], &integers[13],
                  &integers[14], &integers[15], &integers[16]);
    EXPECT_EQ(t, 2.0);
    EXPECT_EQ(q, 4.0f);
    EXPECT_EQ(time, 7.0);
    // The flag is the only argument the probe must leave as it was.
    EXPECT_EQ(flag, fortran_probe::argument_positions);
    for (int position : {1, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17}) {
        EXPECT_EQ(integers[position - 1], position) << "USER1 argument " << position;
    }

    for (auto& integer : integers) integer = -1;
    std::int32_t* a = integers;
    // USERF takes 18 pointer arguments, a + 0 to a + 17, each expected to come back holding its
    // own position.
    probe().userf(a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9, a + 10, a + 11,
                  a + 12, a + 13, a + 14, a + 15, a + 16, a + 17);
    for (int position = 1; position <= 18; ++position) EXPECT_EQ(integers[position - 1], position) << "USERF argument " << position;
}

TEST_F(FortranCalls, EveryRoutineAnswersToItsFortranName) {
    // The probe fills names with the routine that gfortran's CALL reaches for each slot.
    fortran_probe::Names names{};
    int flag = fortran_probe::hand_out_names;
    probe().user1(&names, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &flag,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Addresses of zeroed variables where a routine reads; lengths and modes small.
    alignas(8) char variables[128] = {};
    // The first five words point into the zeroed 128 bytes; the last seven are 4, read as small
    // lengths or modes.
    const std::int64_t v = fake_host::word(variables);
    const std::array<std::int64_t, 12> words{v, v, v, v, v, 4, 4, 4, 4, 4, 4, 4};
// For each service row: clear the log, call the routine the Fortran name reaches, expect exactly
// one host call in that slot, and for PASS_THROUGH rows expect the first 11 words to arrive
// unchanged.
#define ZEL_SERVICE(number, NAME, name, kind, forwarder, callable, ...)                                    \
    {                                                                                                 \
        fake_host::reset();                                                                           \
        fake_host::call_words(names.service[number], words);                                         \
        ASSERT_EQ(calls().size(), 1u) << #NAME;                                                       \
        EXPECT_EQ(calls()[0].slot, number) << #NAME;                                                  \
        if (std::strcmp(#callable, "PASS_THROUGH") == 0) {                                                    \
            for (int i = 0; i < 11; ++i) EXPECT_EQ(calls()[0].words[i], words[i]) << #NAME << " argument " << i + 1; \
        }                                                                                             \
    }
#include "service_table.def"
#undef ZEL_SERVICE
}

}  // namespace
