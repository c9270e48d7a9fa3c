#include "solver/sparse_ldu.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>

namespace zelhost {

namespace {

// The elimination tree of the pattern in the order old_of_new, and how many entries
// each column of L will hold.
struct Symbolic {
    std::vector<int> parent, count;
    std::size_t nonzeros = 0;
};

// Stops counting once L would hold more than limit entries: its nonzeros are then above it.
Symbolic symbolic(int n, const int* column_start, const int* row, const std::vector<int>& old_of_new,
                  const std::vector<int>& new_of_old, std::size_t limit) {
    Symbolic s;
    s.parent.assign(static_cast<std::size_t>(n), -1);
    s.count.assign(static_cast<std::size_t>(n), 0);
    std::vector<int> flag(static_cast<std::size_t>(n), -1);
    for (int k = 0; k < n && s.nonzeros <= limit; ++k) {
        flag[k] = k;
        const int c = old_of_new[k];
        for (int p = column_start[c]; p < column_start[c + 1]; ++p)
            for (int i = new_of_old[row[p]]; i < k && flag[i] != k; i = s.parent[i]) {
                if (s.parent[i] == -1) s.parent[i] = k;
                ++s.count[i];
                ++s.nonzeros;
                flag[i] = k;
            }
    }
    return s;
}

std::vector<int> inverse(const std::vector<int>& order) {
    std::vector<int> result(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) result[order[k]] = static_cast<int>(k);
    return result;
}

}  // namespace

bool SparseLdu::analyze(int n, const int* column_start, const int* row, std::size_t max_entries) {
    n_ = n;
    const std::size_t size = static_cast<std::size_t>(n);
    // A fill-reducing order from the pattern alone, unless the file's own order fills no
    // more: chains and bands then keep neighbours next to each other in memory.
    Eigen::SparseMatrix<double, Eigen::ColMajor, int> pattern(n, n);
    std::vector<Eigen::Triplet<double, int>> entries;
    for (int c = 0; c < n; ++c)
        for (int p = column_start[c]; p < column_start[c + 1]; ++p) entries.emplace_back(row[p], c, 1.0);
    pattern.setFromTriplets(entries.begin(), entries.end());
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order;
    Eigen::AMDOrdering<int>()(pattern, order);
    std::vector<int> natural(size);
    for (std::size_t k = 0; k < size; ++k) natural[k] = static_cast<int>(k);
    old_of_new_.assign(order.indices().data(), order.indices().data() + n);
    std::vector<int> new_of_old = inverse(old_of_new_);
    Symbolic tree = symbolic(n, column_start, row, old_of_new_, new_of_old, max_entries);
    factor_entries_ = tree.nonzeros;
    if (tree.nonzeros > max_entries) return false;
    Symbolic in_file_order = symbolic(n, column_start, row, natural, natural, tree.nonzeros);
    if (in_file_order.nonzeros <= tree.nonzeros) {
        old_of_new_ = new_of_old = natural;
        tree = std::move(in_file_order);
    }
    parent_ = std::move(tree.parent);
    count_ = std::move(tree.count);

    // Each new column's entries above the diagonal, with where both A(i, k) and A(k, i) sit.
    const auto slot = [&](int r, int c) {
        return static_cast<std::size_t>(std::lower_bound(row + column_start[c], row + column_start[c + 1], r) - row);
    };
    upper_start_.assign(size + 1, 0);
    diagonal_.assign(size, 0);
    upper_.clear();
    for (int k = 0; k < n; ++k) {
        const int c = old_of_new_[k];
        for (int p = column_start[c]; p < column_start[c + 1]; ++p) {
            const int i = new_of_old[row[p]];
            if (i == k) diagonal_[k] = static_cast<std::size_t>(p);
            if (i < k) upper_.push_back({i, static_cast<std::size_t>(p), slot(c, row[p])});
        }
        upper_start_[k + 1] = upper_.size();
    }

    column_start_.assign(size + 1, 0);
    for (std::size_t k = 0; k < size; ++k) column_start_[k + 1] = column_start_[k] + count_[k];
    const std::size_t nonzeros = static_cast<std::size_t>(column_start_[size]);
    row_.assign(nonzeros, 0);
    lower_.assign(nonzeros, 0.0);
    upper_factor_.assign(nonzeros, 0.0);
    pivot_.assign(size, 0.0);
    y_.assign(size, 0.0);
    z_.assign(size, 0.0);
    pattern_.assign(size, 0);
    flag_.assign(size, -1);
    work_.assign(size, 0.0);
    factor_entries_ = nonzeros;
    return true;
}

// Row k of L and column k of U at once: L y = A(0:k-1, k) and U' z = A(k, 0:k-1)', over
// the rows the elimination tree says they reach, in an order that respects it.
bool SparseLdu::factorize(const double* values) {
    failed_ = -1;
    for (int k = 0; k < n_; ++k) {
        int top = n_;
        flag_[k] = k;
        count_[k] = 0;
        for (std::size_t e = upper_start_[k]; e < upper_start_[k + 1]; ++e) {
            int i = upper_[e].row;
            y_[i] += values[upper_[e].ik];
            z_[i] += values[upper_[e].ki];
            int length = 0;
            for (; flag_[i] != k; i = parent_[i]) {
                pattern_[length++] = i;
                flag_[i] = k;
            }
            while (length > 0) pattern_[--top] = pattern_[--length];
        }
        double pivot = values[diagonal_[k]];
        for (; top < n_; ++top) {
            const int i = pattern_[top];
            const double yi = y_[i], zi = z_[i];
            y_[i] = z_[i] = 0.0;
            const int end = column_start_[i] + count_[i];
            for (int p = column_start_[i]; p < end; ++p) {
                y_[row_[p]] -= lower_[p] * yi;
                z_[row_[p]] -= upper_factor_[p] * zi;
            }
            const double l = zi / pivot_[i];
            pivot -= l * yi;
            row_[end] = k;
            lower_[end] = l;
            upper_factor_[end] = yi / pivot_[i];
            ++count_[i];
        }
        pivot_[k] = pivot;
        if (!(pivot != 0.0) || !std::isfinite(pivot)) {
            failed_ = old_of_new_[k];
            // Leave the work arrays clean for the next factorization.
            std::fill(y_.begin(), y_.end(), 0.0);
            std::fill(z_.begin(), z_.end(), 0.0);
            return false;
        }
    }
    return true;
}

void SparseLdu::solve(std::vector<double>& x) const {
    for (int k = 0; k < n_; ++k) work_[k] = x[old_of_new_[k]];
    // Row i is final once the columns before it are done: the pivot divides it there,
    // while it is at hand.
    for (int i = 0; i < n_; ++i) {
        const double wi = work_[i];
        for (int p = column_start_[i]; p < column_start_[i + 1]; ++p) work_[row_[p]] -= lower_[p] * wi;
        work_[i] = wi / pivot_[i];
    }
    for (int i = n_ - 1; i >= 0; --i) {
        double wi = work_[i];
        for (int p = column_start_[i]; p < column_start_[i + 1]; ++p) wi -= upper_factor_[p] * work_[row_[p]];
        work_[i] = wi;
    }
    for (int k = 0; k < n_; ++k) x[old_of_new_[k]] = work_[k];
}

}  // namespace zelhost
