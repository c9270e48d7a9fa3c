#include "compare/compare_csv.h"

#include <gtest/gtest.h>

namespace {

using zelhost::compare_csv;

const std::string reference =
    "time,T(block),Q(block)\n"
    "0.000000,0.000000,80.000000\n"
    "1.000000,3.625000,65.500000\n"
    "2.000000,6.500000,54.000000\n";

struct Case {
    const char* what;
    std::string produced;
    double tolerance;
    const char* difference;  // nullptr: the two agree
};

TEST(CompareCsv, NamesTheFirstDifference) {
    const Case cases[] = {
        {"the same bytes", reference, 0.0, nullptr},
        {"CR LF line ends", "time,T(block),Q(block)\r\n0.000000,0.000000,80.000000\r\n"
                            "1.000000,3.625000,65.500000\r\n2.000000,6.500000,54.000000\r\n",
         0.0, nullptr},
        {"within the tolerance", "time,T(block),Q(block)\n0.000000,0.000000,80.000000\n"
                                 "1.000000,3.634000,65.500000\n2.000000,6.500000,53.991000\n",
         0.01, nullptr},
        {"beyond it", "time,T(block),Q(block)\n0.000000,0.000000,80.000000\n"
                      "1.000000,3.640000,65.500000\n2.000000,6.500000,50.000000\n",
         0.01, "at time 1.000000, column T(block): 3.640000 here, 3.625000 in the reference (line 3)"},
        {"other columns", "time,T(block)\n0.000000,0.000000\n", 0.0,
         "the columns differ: \"time,T(block)\" here, \"time,T(block),Q(block)\" in the reference"},
        {"a short row", "time,T(block),Q(block)\n0.000000,0.000000\n", 0.0,
         "line 2 (time 0.000000) has 2 values here, 3 in the reference"},
        {"rows missing", "time,T(block),Q(block)\n0.000000,0.000000,80.000000\n", 1.0,
         "this run has no rows from time 1.000000 on: the reference has 2 more"},
        {"rows beyond", reference + "3.000000,8.750000,45.000000\n", 0.0,
         "the reference has no rows from time 3.000000 on: this run has 1 more"},
        {"a NaN", "time,T(block),Q(block)\n0.000000,0.000000,nan\n"
                                   "1.000000,3.625000,65.500000\n2.000000,6.500000,54.000000\n",
         1e9, "at time 0.000000, column Q(block): nan here, 80.000000 in the reference (line 2)"},
        {"an empty run", "", 0.0, "this run's CSV is empty"},
    };
    for (const Case& c : cases) {
        const auto difference = compare_csv(c.produced, reference, c.tolerance);
        if (c.difference == nullptr) {
            EXPECT_FALSE(difference) << c.what << ": " << *difference;
        } else {
            ASSERT_TRUE(difference) << c.what;
            EXPECT_EQ(*difference, c.difference) << c.what;
        }
    }
}

}  // namespace
