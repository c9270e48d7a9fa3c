// A sparse direct solver for the matrices of a thermal network: a symmetric pattern
// (every coupling puts an entry on both sides of the diagonal) with values that need not
// be symmetric (radiation's Jacobian is not), diagonally dominant by columns.
//
// Such a matrix factors as L D U without pivoting, stably, with the pattern of U that
// of L transposed. The pattern is analysed once: a fill-reducing order (Eigen's
// approximate minimum degree) and the elimination tree with the column counts of L.
// Each factorization after that is arithmetic alone, and a solve one pass down L and
// one up U, in a fixed order, so the same values give the same bits on every target.
//
// Eigen's general sparse LU was the first choice; on the chains of the solver benchmark
// its factorization cost 30 to 100 times a solve, its per-column work dominating a run.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zelhost {

// Copies share the analysis; each holds its own factors, made at its first factorization,
// so that a copy kept for a system that is seldom or never solved costs next to nothing.
class SparseLdu {
public:
    // The pattern of an n x n matrix, compressed by columns (rows sorted within a column),
    // symmetric, with every diagonal entry present. False, with nothing allocated for the
    // factors, when L would hold more than max_entries below its diagonal.
    bool analyze(int n, const int* column_start, const int* row, std::size_t max_entries);
    // Below L's diagonal (or, after a false analyze, more than max_entries).
    std::size_t factor_entries() const { return factor_entries_; }

    // Factors the matrix whose values are given in the order of the pattern. False when
    // a pivot is zero or not a finite number; failed_row() then says where.
    bool factorize(const double* values);
    int failed_row() const { return failed_; }

    // Solves A x = b in place: x holds b on entry, n values.
    void solve(std::vector<double>& x) const;

private:
    struct Entry {
        int row;  // i < k, in the new order
        int ik;   // the value of A(i, k) among the pattern's values
        int ki;   // and that of A(k, i)
    };
    // What the pattern alone decides.
    struct Analysis {
        int n = 0;
        std::vector<int> old_of_new;
        std::vector<std::size_t> upper_start;  // by new column k: its entries above the diagonal
        std::vector<Entry> upper;
        std::vector<int> diagonal;             // by new column: where A(k, k) sits
        std::vector<int> parent, column_start, column_count;
    };
    void allocate_factors();

    std::shared_ptr<const Analysis> analysis_;
    int failed_ = -1;
    std::size_t factor_entries_ = 0;

    std::vector<int> count_, flag_, pattern_, row_;
    std::vector<double> lower_, upper_factor_, pivot_, y_, z_;
    mutable std::vector<double> work_;
};

}  // namespace zelhost
