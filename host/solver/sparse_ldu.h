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
// Consecutive columns of L whose patterns differ only by the diagonal above them (a
// supernode: a dense block, a separator of a mesh) are stored as a dense triangle with
// the rows below it shared: no row index is kept for the triangle's entries. The
// factorization goes supernode by supernode: each takes what the supernodes below it
// in the elimination tree add to it, each source's columns summed into a dense block
// before they are subtracted, then eliminates its own columns in order. Every loop over
// entries runs over contiguous memory, two entries at a time, each rounded as alone,
// in an order fixed by the pattern.
//
// Eigen's general sparse LU was the first choice; on the chains of the solver benchmark
// its factorization cost 30 to 100 times a solve, its per-column work dominating a run.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zelhost {

// A symmetric pattern compressed by columns, rows sorted within a column, each entry once.
struct SymmetricPattern {
    std::vector<int> column_start, row;

    std::size_t entries() const { return row.size(); }
    // Where (r, c) sits among the entries; it must be one of them.
    std::size_t slot(int r, int c) const;
    // Sorts each column's rows and merges repeats.
    void finish();
};

// Every diagonal entry of an n x n matrix, and both (a, b) and (b, a) for each pair that
// for_each_pair hands to the visitor it is given (it is called twice, and must hand the
// same pairs both times). Built in place from the counts: 8 bytes a pair, where a general
// sparse matrix's assembly from triplets holds some 50 at once.
template <class ForEachPair>
SymmetricPattern symmetric_pattern(int n, const ForEachPair& for_each_pair) {
    SymmetricPattern p;
    const std::size_t size = static_cast<std::size_t>(n);
    p.column_start.assign(size + 1, 0);
    std::vector<int> next(size, 1);
    for_each_pair([&](int a, int b) { ++next[a], ++next[b]; });
    for (std::size_t c = 0; c < size; ++c) p.column_start[c + 1] = p.column_start[c] + next[c];
    p.row.resize(static_cast<std::size_t>(p.column_start[size]));
    for (std::size_t c = 0; c < size; ++c) {
        next[c] = p.column_start[c] + 1;
        p.row[static_cast<std::size_t>(p.column_start[c])] = static_cast<int>(c);
    }
    for_each_pair([&](int a, int b) {
        p.row[static_cast<std::size_t>(next[b]++)] = a;
        p.row[static_cast<std::size_t>(next[a]++)] = b;
    });
    p.finish();
    return p;
}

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
        int at;   // where (k, i) sits among L's entries, and (i, k) among U's
    };
    // What the pattern alone decides.
    struct Analysis {
        int n = 0;
        std::vector<int> old_of_new;
        std::vector<std::size_t> upper_start;  // by new column k: its entries above the diagonal
        std::vector<Entry> upper;
        std::vector<int> diagonal;             // by new column: where A(k, k) sits
        std::vector<int> column_start, column_count;
        // By column: the first and last columns of its supernode, and where the rows below
        // its triangle start among rows.
        std::vector<int> first, last, rows_start;
        std::vector<int> rows;
        std::size_t widest_below = 0;  // the most rows below any supernode's triangle
    };
    void allocate_factors();
    // What the supernode whose last column is source adds to the columns of the one that
    // ends at target, from its row next_[source] on; then the source waits on the list of
    // the supernode its next row is in, if any is left.
    void update_from(int source, int target);

    std::shared_ptr<const Analysis> analysis_;
    int failed_ = -1;
    std::size_t factor_entries_ = 0;

    // L's entries below the diagonal and U's above, column by column (U's by rows, as its
    // pattern is L's transposed), both scaled by the pivots once final.
    std::vector<double> lower_, upper_factor_, pivot_;
    // By supernode (its last column), while factoring: the supernodes whose updates to it
    // are due, as lists, and from which of their rows below the next one starts; by row, its
    // place among the rows below the supernode being factored.
    std::vector<int> head_, link_, next_, place_;
    std::vector<double> scale_lower_, scale_upper_, sum_lower_, sum_upper_;
    mutable std::vector<double> work_;
};

}  // namespace zelhost
