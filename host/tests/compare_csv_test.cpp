/*
 * Tests compare_csv, which returns nothing when a run's CSV agrees with a reference and otherwise
 * one sentence naming the first difference. Times must match exactly. Temperature columns T(...)
 * and load columns Q(...) each have their own tolerance, and values are compared as numbers, not
 * text. The reference's text reaches the message escaped and cut short when it is long. describe
 * turns a pair of tolerances into words.
 */
#include "compare/compare_csv.h"

#include <gtest/gtest.h>

namespace {

using zelhost::compare_csv;
using zelhost::Tolerances;

const std::string reference =
    "time,T(block),Q(block)\n"
    "0,0,80\n"
    "1,3.625,65.5\n"
    "2,6.5,54\n";

struct Case {
    const char* what;
    std::string produced;
    // Temperature tolerance first, then load tolerance; {} means both must match exactly.
    Tolerances tolerances;
    // The exact message expected.
    const char* difference;  // nullptr: the two agree
};

TEST(CompareCsv, NamesTheFirstDifference) {
    const std::string header = "time,T(block),Q(block)\n";
    // Worked numbers: 3.634 is 0.009 from 3.625, within 0.01, but 3.64 is 0.015 away and reported;
    // 53.991 is 0.009 from 54 and passes. A load 0.5 off fails at a load tolerance of 0.1 even
    // when the temperature tolerance is 1.0. "8e1" equals 80, and CR LF line ends or a byte order
    // mark are not differences. NaN is never within any tolerance, however large.
    const Case cases[] = {
        {"the same bytes", reference, {}, nullptr},
        {"CR LF line ends", "time,T(block),Q(block)\r\n0,0,80\r\n1,3.625,65.5\r\n2,6.5,54\r\n", {}, nullptr},
        {"a byte order mark", "\xEF\xBB\xBF" + reference, {}, nullptr},
        {"the same values in other digits", header + "0,0.0,8e1\n1.0,3.6250,65.50\n2,6.5,54\n", {}, nullptr},
        {"within the tolerances", header + "0,0,80\n1,3.634,65.5\n2,6.5,53.991\n", {0.01, 0.01}, nullptr},
        {"beyond it", header + "0,0,80\n1,3.64,65.5\n2,6.5,50\n", {0.01, 0.01},
         "at time 1, column T(block): 3.64 here, 3.625 in the reference (line 3)"},
        // Kelvin and watts each have their own.
        {"a load within the temperatures' tolerance", header + "0,0,80.5\n1,3.625,65.5\n2,6.5,54\n", {1.0, 0.1},
         "at time 0, column Q(block): 80.5 here, 80 in the reference (line 2)"},
        {"a temperature within the loads' tolerance", header + "0,0,80\n1,4.625,65.5\n2,6.5,54\n", {0.5, 2.0},
         "at time 1, column T(block): 4.625 here, 3.625 in the reference (line 3)"},
        {"times are never within a tolerance", header + "0,0,80\n1.01,3.625,65.5\n2,6.5,54\n", {1.0, 1.0},
         "the row times differ: 1.01 here, 1 in the reference (line 3)"},
        {"rows of another output step", header + "0,0,80\n2,6.5,54\n", {},
         "the row times differ: 2 here, 1 in the reference (line 3)"},
        {"another column", "time,T(block),Q(heater)\n0,0,80\n", {},
         "the columns differ: column 3 is \"Q(heater)\" here, \"Q(block)\" in the reference"},
        {"fewer columns", "time,T(block)\n0,0\n", {},
         "the columns differ: 2 here, 3 in the reference, which goes on with \"Q(block)\""},
        {"more columns", "time,T(block),Q(block),Q(x)\n0,0,80,1\n", {},
         "the columns differ: 4 here, 3 in the reference, which ends before \"Q(x)\""},
        {"a short row", header + "0,0\n", {}, "at time 0 the row has 2 values here, 3 in the reference (line 2)"},
        {"rows missing", header + "0,0,80\n", {1.0, 1.0}, "this run has no rows from time 1 on: the reference has 2 more"},
        {"rows beyond", reference + "3,8.75,45\n4,9,40\n", {},
         "the reference has no rows from time 3 on: this run has 2 more"},
        {"an empty value", header + "0,0,\n1,3.625,65.5\n2,6.5,54\n", {},
         "at time 0, column Q(block): \"\" here, 80 in the reference (line 2)"},
        {"a NaN", header + "0,0,nan\n1,3.625,65.5\n2,6.5,54\n", {1e9, 1e9},
         "at time 0, column Q(block): nan here, 80 in the reference (line 2)"},
        {"an empty run", "", {}, "this run's CSV is empty"},
    };
    for (const Case& c : cases) {
        const auto difference = compare_csv(c.produced, reference, c.tolerances);
        if (c.difference == nullptr) {
            // The message after << is built only if the expectation fails, and only then does
            // difference hold a value to dereference.
            EXPECT_FALSE(difference) << c.what << ": " << *difference;
        } else {
            // ASSERT stops the test before *difference is read from an empty result.
            ASSERT_TRUE(difference) << c.what;
            EXPECT_EQ(*difference, c.difference) << c.what;
        }
    }
}

// What the reference holds reaches the terminal escaped, and cut short when it is long: a
// reference of 32 MB of commas is one header of 32 million empty columns.
TEST(CompareCsv, ShowsTheReferenceSafely) {
    const std::string produced = "time,T(a)\n0,1\n";
    // ESC from the reference's header is shown as \x1b.
    EXPECT_EQ(*compare_csv(produced, "time,T(\x1b[2Ja)\n0,1\n", {}),
              "the columns differ: column 2 is \"T(a)\" here, \"T(\\x1b[2Ja)\" in the reference");
    EXPECT_EQ(*compare_csv(produced, "time,T(a)\n0,\xc2\x9b" "1m\n", {}),
              "at time 0, column T(a): 1 here, \\u009b1m in the reference (line 2)");
    // The zero-width space U+200B is escaped byte by byte, so two headers that look alike on
    // screen are shown to differ.
    EXPECT_EQ(*compare_csv(produced, "time,T(a\xE2\x80\x8B)\n0,1\n", {}),
              "the columns differ: column 2 is \"T(a)\" here, \"T(a\\xe2\\x80\\x8b)\" in the reference");
    // 32 << 20 is 33,554,432 commas. The reference's first column is already empty, so the
    // mismatch is reported at column 1.
    const std::string commas(32u << 20, ',');
    EXPECT_EQ(*compare_csv(produced, commas, {}),
              "the columns differ: column 1 is \"time\" here, \"\" in the reference");
    EXPECT_EQ(*compare_csv(produced, "time,T(a)\n0," + std::string(100, 'x') + "\n", {}),
              "at time 0, column T(a): 1 here, " + std::string(80, 'x') + "... (100 bytes) in the reference (line 2)");
    EXPECT_EQ(*compare_csv(produced, "time,T(a)\n0,1" + std::string(1u << 20, ',') + "\n", {}),
              "at time 0 the row has 2 values here, " + std::to_string((1u << 20) + 2) + " in the reference (line 2)");
}

TEST(CompareCsv, DescribesTheTolerances) {
    // Both tolerances at zero, as {} gives, describe as the empty string.
    EXPECT_EQ(zelhost::describe({}), "");
    EXPECT_EQ(zelhost::describe({0.0001, 0.0001}), "temperatures within 0.0001 K, loads within 0.0001 W");
    // A zero load tolerance reads "exactly" rather than "within 0 W".
    EXPECT_EQ(zelhost::describe({0.5, 0.0}), "temperatures within 0.5 K, loads exactly");
}

}  // namespace
