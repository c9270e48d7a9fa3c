#include "solver/sparse_ldu.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zelhost {
namespace {

// Pairs given both ways round and twice, as parallel couplings give them, are one entry.
TEST(SymmetricPattern, SortsEachColumnAndMergesRepeats) {
    const std::vector<std::pair<int, int>> pairs = {{2, 0}, {3, 1}, {0, 2}, {2, 0}, {1, 3}};
    const SymmetricPattern pattern = symmetric_pattern(4, [&](const auto& visit) {
        for (const auto& [a, b] : pairs) visit(a, b);
    });
    EXPECT_EQ(pattern.column_start, (std::vector<int>{0, 2, 4, 6, 8}));
    EXPECT_EQ(pattern.row, (std::vector<int>{0, 2, 1, 3, 0, 2, 1, 3}));
    EXPECT_EQ(pattern.slot(2, 0), 1u);
    EXPECT_EQ(pattern.slot(3, 3), 7u);
}

// A copy shares the analysis but keeps factors of its own: a system of the balance and
// one of the stages are factored in turn with different values.
TEST(SparseLdu, ACopyFactorsItsOwnValues) {
    // A chain of 3 with values that are not symmetric, by columns.
    const SymmetricPattern pattern = symmetric_pattern(3, [](const auto& visit) {
        visit(0, 1);
        visit(1, 2);
    });
    const std::vector<double> a = {4.0, -1.0, -2.0, 5.0, -1.5, -0.5, 3.0};
    std::vector<double> doubled = a;
    for (double& v : doubled) v *= 2.0;
    SparseLdu lu;
    ASSERT_TRUE(lu.analyze(3, pattern.column_start.data(), pattern.row.data(), 100));
    SparseLdu copy = lu;
    ASSERT_TRUE(lu.factorize(a.data()));
    ASSERT_TRUE(copy.factorize(doubled.data()));
    // x = (1, 2, 3): A x by columns.
    const std::vector<double> b = {4.0 - 2.0 * 2.0, -1.0 + 5.0 * 2.0 - 0.5 * 3.0, -1.5 * 2.0 + 3.0 * 3.0};
    std::vector<double> x = b, half = b;
    lu.solve(x);
    copy.solve(half);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(x[i], i + 1.0, 1e-14);
        EXPECT_NEAR(half[i], (i + 1.0) / 2.0, 1e-14);
    }
}

}  // namespace
}  // namespace zelhost
