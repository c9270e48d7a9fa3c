/*
 * Tests how CSV text is written. csv_number must give the shortest text that reads back as the
 * same value, for doubles and for floats, identical on each target. A fixed table pins the exact
 * texts, and a pseudo-random sweep of bit patterns checks that the text reads back with
 * std::from_chars. csv_header and csv_row are checked for choosing columns by node index in the
 * order the model's run lists them.
 */
#include "csv/csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zelhost {
namespace {

template <typename Real>
struct NumberCase {
    Real value;
    const char* text;
};

TEST(CsvNumber, WritesTheShortestTextTheSameOnEveryTarget) {
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero is written "0". Exponent form takes over at 1e16, while 9999999999999998 stays
    // plain, and below 1e-4. The exponent has a sign and at least two digits.
    const NumberCase<double> doubles[] = {
        {0.0, "0"}, {-0.0, "0"}, {600.0, "600"}, {1e6, "1000000"}, {0.1, "0.1"}, {-10.161535, "-10.161535"},
        {2.0 / 3.0, "0.6666666666666666"}, {-2.25, "-2.25"}, {1e-4, "0.0001"}, {9.5e-5, "9.5e-05"},
        // Output times 0.1 us apart: each its own.
        {1e-7, "1e-07"}, {3e-7, "3e-07"}, {3.0 * 0.1, "0.30000000000000004"},
        {9999999999999998.0, "9999999999999998"}, {1e16, "1e+16"}, {1e23, "1e+23"}, {-1e-300, "-1e-300"},
        {5e-324, "5e-324"}, {inf, "inf"}, {-inf, "-inf"},
    };
    for (const auto& c : doubles) EXPECT_EQ(csv_number(c.value), c.text) << c.text;
    // Loads are floats: the float's own shortest text, not its double's 17 digits.
    const NumberCase<float> floats[] = {
        {0.1f, "0.1"}, {37.17f, "37.17"}, {-0.0f, "0"}, {4e-7f, "4e-07"}, {6.25f, "6.25"}, {1e-45f, "1e-45"},
        {3.4028235e38f, "3.4028235e+38"},
    };
    for (const auto& c : floats) EXPECT_EQ(csv_number(c.value), c.text) << c.text;
}

// Bit patterns spread over every exponent, both signs and odd mantissas, of both types.
TEST(CsvNumber, ReadsBackAsTheSameValue) {
    // A fixed seed, so each run checks the same 100000 patterns.
    std::uint64_t seed = 0x9e3779b97f4a7c15u;
    const auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    const auto check = [](auto value) {
        using Real = decltype(value);
        // NaN and the infinities are skipped; the table above pins how infinities are written.
        if (!std::isfinite(value)) return;
        const std::string text = csv_number(value);
        Real back = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
        // A negative zero is written "0" and reads back as positive zero, so any zero is compared
        // with 0.
        EXPECT_EQ(back, value == 0 ? Real(0) : value) << text;
    };
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = next();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        check(d);
        // The float is built from the low 32 bits of the same pattern.
        const auto low = static_cast<std::uint32_t>(bits);
        float f;
        std::memcpy(&f, &low, sizeof f);
        check(f);
        // Multiples of 1e-7 s, like closely spaced output times, must read back too.
        check(static_cast<double>(i) * 1e-7);
    }
}

TEST(Csv, WritesTheChosenColumnsInTheirOrder) {
    Model model;
    model.nodes = {Node{"pcb", 1.0, 0.0, false}, Node{"box.top", 1.0, 0.0, false}, Node{"htr-1", 1.0, 0.0, false}};
    // Columns follow this list, not node order: node 1 (box.top) before node 0 (pcb).
    model.run.csv_temperatures = {1, 0};
    model.run.csv_loads = {2, 0};
    State state;
    state.time = 12.5;
    // Position 0 (999) is never written; node k's values sit at position k + 1. So pcb's
    // temperature is 21.25, box.top's is -3.5, htr-1's load is 6.25 and pcb's load is 3e-07, which
    // gives the row below.
    state.temperature = {999.0, 21.25, -3.5, 40.0};
    state.heat_load = {999.0f, 3e-7f, 0.0f, 6.25f};

    EXPECT_EQ(csv_header(model), "time,T(box.top),T(pcb),Q(htr-1),Q(pcb)\n");
    EXPECT_EQ(csv_row(model, state), "12.5,-3.5,21.25,6.25,3e-07\n");
}

}  // namespace
}  // namespace zelhost
