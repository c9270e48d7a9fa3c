#include "csv/csv.h"

#include <gtest/gtest.h>

namespace zelhost {
namespace {

struct FormatCase {
    double value;
    const char* text;
};

class FormatNumber : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, WritesSixDecimalsTheSameOnEveryTarget) { EXPECT_EQ(format_number(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumber,
    testing::Values(FormatCase{0.0, "0.000000"}, FormatCase{1.5, "1.500000"}, FormatCase{-2.25, "-2.250000"},
                    FormatCase{0.1, "0.100000"}, FormatCase{2.0 / 3.0, "0.666667"}, FormatCase{-1e-7, "0.000000"},
                    FormatCase{-0.0, "0.000000"}, FormatCase{-4e-7, "0.000000"}, FormatCase{-6e-7, "-0.000001"},
                    // A float load widened to double keeps its binary value.
                    FormatCase{static_cast<double>(0.1f), "0.100000"}, FormatCase{static_cast<double>(6.25f), "6.250000"},
                    // Exact digits: a C runtime that stops after 17 significant digits
                    // writes 99999999999999992000000 and 1180591620717411300000 here.
                    FormatCase{1e23, "99999999999999991611392.000000"},
                    FormatCase{1180591620717411303424.0, "1180591620717411303424.000000"},
                    FormatCase{1e-300, "0.000000"}));

TEST(Csv, WritesTheChosenColumnsInTheirOrder) {
    Model model;
    model.nodes = {Node{"pcb", 1.0, 0.0, false}, Node{"box.top", 1.0, 0.0, false}, Node{"htr-1", 1.0, 0.0, false}};
    model.run.csv_temperatures = {1, 0};
    model.run.csv_loads = {2, 0};
    State state;
    state.time = 12.5;
    state.temperature = {999.0, 21.25, -3.5, 40.0};
    state.heat_load = {999.0f, 0.0f, 0.0f, 6.25f};

    EXPECT_EQ(csv_header(model), "time,T(box.top),T(pcb),Q(htr-1),Q(pcb)\n");
    EXPECT_EQ(csv_row(model, state), "12.500000,-3.500000,21.250000,6.250000,0.000000\n");
}

}  // namespace
}  // namespace zelhost
