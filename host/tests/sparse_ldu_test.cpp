#include "solver/sparse_ldu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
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

// Dense blocks become supernodes, stored without their rows; a mesh's separators make
// supernodes with rows below them, and a chain none at all. Whatever the pattern, the
// solution must satisfy the system: column by column, A x = b to rounding.
TEST(SparseLdu, SolvesDenseBlocksMeshesAndTheirMixes) {
    using Pairs = std::vector<std::pair<int, int>>;
    const auto dense = [](Pairs& pairs, int first, int size) {
        for (int a = first; a < first + size; ++a)
            for (int b = a + 1; b < first + size; ++b) pairs.push_back({a, b});
    };
    const auto grid = [](Pairs& pairs, int first, int side) {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const int k = first + r * side + c;
                if (c + 1 < side) pairs.push_back({k, k + 1});
                if (r + 1 < side) pairs.push_back({k, k + side});
            }
    };
    struct Case {
        const char* name;
        int n;
        std::function<void(Pairs&)> couple;
    };
    const std::vector<Case> cases = {
        {"two dense blocks", 24, [&](Pairs& p) { dense(p, 0, 13), dense(p, 13, 11); }},
        {"a mesh", 64, [&](Pairs& p) { grid(p, 0, 8); }},
        {"a dense block on a mesh, a chain from it", 60,
         [&](Pairs& p) {
             grid(p, 0, 6);
             dense(p, 36, 12);
             p.push_back({5, 40});
             p.push_back({30, 47});
             for (int k = 48; k < 60; ++k) p.push_back({k - 1, k});
         }},
    };
    for (const Case& c : cases) {
        Pairs pairs;
        c.couple(pairs);
        const SymmetricPattern pattern = symmetric_pattern(c.n, [&](const auto& visit) {
            for (const auto& [a, b] : pairs) visit(a, b);
        });
        // Values that are not symmetric, diagonally dominant by columns.
        std::uint32_t seed = 12345;
        const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
        std::vector<double> values(pattern.entries());
        for (int col = 0; col < c.n; ++col) {
            double off = 0.0;
            for (int p = pattern.column_start[col]; p < pattern.column_start[col + 1]; ++p)
                if (pattern.row[p] != col) off += -(values[p] = -(0.1 + next()));
            values[pattern.slot(col, col)] = off + 0.5 + next();
        }
        SparseLdu lu;
        ASSERT_TRUE(lu.analyze(c.n, pattern.column_start.data(), pattern.row.data(), 100000)) << c.name;
        ASSERT_TRUE(lu.factorize(values.data())) << c.name;
        std::vector<double> b(c.n), x;
        for (double& v : b) v = next() - 0.5;
        x = b;
        lu.solve(x);
        std::vector<double> ax(c.n, 0.0);
        for (int col = 0; col < c.n; ++col)
            for (int p = pattern.column_start[col]; p < pattern.column_start[col + 1]; ++p)
                ax[pattern.row[p]] += values[p] * x[col];
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(ax[i], b[i], 1e-12) << c.name << ", row " << i;
    }
}

}  // namespace
}  // namespace zelhost
