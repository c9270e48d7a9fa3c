#include "solver/sparse_ldu.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// y[q] -= a[q] * s for q < count, each entry rounded as the scalar expression would be
// (a product, then a difference: never fused), two at a time.
void subtract_multiple(double* __restrict y, const double* __restrict a, double s, int count) {
    using Pair = double __attribute__((vector_size(16)));
    const Pair scale = {s, s};
    int q = 0;
    for (; q + 2 <= count; q += 2) {
        Pair yq, aq;
        std::memcpy(&yq, y + q, sizeof yq);
        std::memcpy(&aq, a + q, sizeof aq);
        yq -= aq * scale;
        std::memcpy(y + q, &yq, sizeof yq);
    }
    if (q < count) y[q] -= a[q] * s;
}

std::vector<int> inverse(const std::vector<int>& order) {
    std::vector<int> result(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) result[order[k]] = static_cast<int>(k);
    return result;
}

}  // namespace

std::size_t SymmetricPattern::slot(int r, int c) const {
    const int* begin = row.data() + column_start[static_cast<std::size_t>(c)];
    const int* end = row.data() + column_start[static_cast<std::size_t>(c) + 1];
    return static_cast<std::size_t>(std::lower_bound(begin, end, r) - row.data());
}

void SymmetricPattern::finish() {
    const std::size_t n = column_start.size() - 1;
    int kept = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const auto begin = row.begin() + column_start[c], end = row.begin() + column_start[c + 1];
        std::sort(begin, end);
        const auto unique_end = std::unique(begin, end);
        column_start[c] = kept;
        kept = static_cast<int>(std::copy(begin, unique_end, row.begin() + kept) - row.begin());
    }
    column_start[n] = kept;
    row.resize(static_cast<std::size_t>(kept));
    row.shrink_to_fit();
}

bool SparseLdu::analyze(int n, const int* column_start, const int* row, std::size_t max_entries) {
    analysis_.reset();
    const std::size_t size = static_cast<std::size_t>(n);
    auto a = std::make_shared<Analysis>();
    a->n = n;
    // A fill-reducing order from the pattern alone, unless the file's own order fills no
    // more: chains and bands then keep neighbours next to each other in memory.
    // The pattern is symmetric already, so it goes to Eigen's minimum degree routine as it
    // is: AMDOrdering would first add it to its transpose, three more copies of it at the
    // moment the model and the solver are both in memory, for the same order.
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order;
    {
        Eigen::SparseMatrix<double, Eigen::ColMajor, int> pattern(n, n);
        pattern.resizeNonZeros(column_start[n]);
        std::copy(column_start, column_start + n + 1, pattern.outerIndexPtr());
        std::copy(row, row + column_start[n], pattern.innerIndexPtr());
        std::fill(pattern.valuePtr(), pattern.valuePtr() + column_start[n], 1.0);
        Eigen::internal::minimum_degree_ordering(pattern, order);
    }
    std::vector<int> natural(size);
    for (std::size_t k = 0; k < size; ++k) natural[k] = static_cast<int>(k);
    a->old_of_new.assign(order.indices().data(), order.indices().data() + n);
    std::vector<int> new_of_old = inverse(a->old_of_new);
    Symbolic tree = symbolic(n, column_start, row, a->old_of_new, new_of_old, max_entries);
    factor_entries_ = tree.nonzeros;
    if (tree.nonzeros > max_entries) return false;
    Symbolic in_file_order = symbolic(n, column_start, row, natural, natural, tree.nonzeros);
    if (in_file_order.nonzeros <= tree.nonzeros) {
        a->old_of_new = new_of_old = natural;
        tree = std::move(in_file_order);
    }
    a->parent = std::move(tree.parent);
    a->column_count = std::move(tree.count);

    // Each new column's entries above the diagonal, with where both A(i, k) and A(k, i) sit.
    const auto slot = [&](int r, int c) {
        return static_cast<int>(std::lower_bound(row + column_start[c], row + column_start[c + 1], r) - row);
    };
    a->upper_start.assign(size + 1, 0);
    a->diagonal.assign(size, 0);
    for (int k = 0; k < n; ++k) {
        const int c = a->old_of_new[k];
        for (int p = column_start[c]; p < column_start[c + 1]; ++p) {
            const int i = new_of_old[row[p]];
            if (i == k) a->diagonal[k] = p;
            if (i < k) a->upper.push_back({i, p, slot(c, row[p])});
        }
        a->upper_start[k + 1] = a->upper.size();
    }
    a->upper.shrink_to_fit();

    a->column_start.assign(size + 1, 0);
    for (std::size_t k = 0; k < size; ++k) a->column_start[k + 1] = a->column_start[k] + a->column_count[k];
    // Column j continues the supernode of column j + 1 when its pattern is j + 1's and j + 1:
    // j + 1 its parent, and one entry more.
    a->last.assign(size, 0);
    a->rows_start.assign(size, 0);
    for (int j = n - 1; j >= 0; --j) {
        const bool continues = j + 1 < n && a->parent[j] == j + 1 && a->column_count[j] == a->column_count[j + 1] + 1;
        a->last[j] = continues ? a->last[j + 1] : j;
    }
    for (int j = 0; j < n; ++j)
        if (a->last[j] == j) {
            a->rows_start[j] = static_cast<int>(a->rows);
            a->rows += static_cast<std::size_t>(a->column_count[j]);
        }
    for (int j = 0; j < n; ++j) a->rows_start[j] = a->rows_start[a->last[j]];
    factor_entries_ = static_cast<std::size_t>(a->column_start[size]);
    analysis_ = std::move(a);
    for (auto* v : {&count_, &flag_, &pattern_, &row_}) std::vector<int>().swap(*v);
    for (auto* v : {&lower_, &upper_factor_, &pivot_, &y_, &z_, &work_}) std::vector<double>().swap(*v);
    return true;
}

void SparseLdu::allocate_factors() {
    const std::size_t size = static_cast<std::size_t>(analysis_->n);
    row_.assign(analysis_->rows, 0);
    lower_.assign(factor_entries_, 0.0);
    upper_factor_.assign(factor_entries_, 0.0);
    count_.assign(size, 0);
    pivot_.assign(size, 0.0);
    y_.assign(size, 0.0);
    z_.assign(size, 0.0);
    pattern_.assign(size, 0);
    flag_.assign(size, -1);
    work_.assign(size, 0.0);
}

// Row k of L and column k of U at once: L y = A(0:k-1, k) and U' z = A(k, 0:k-1)', over
// the rows the elimination tree says they reach, in an order that respects it.
bool SparseLdu::factorize(const double* values) {
    failed_ = -1;
    const Analysis& a = *analysis_;
    const int n = a.n;
    if (pivot_.size() != static_cast<std::size_t>(n)) allocate_factors();
    for (int k = 0; k < n; ++k) {
        int top = n;
        flag_[k] = k;
        count_[k] = 0;
        for (std::size_t e = a.upper_start[k]; e < a.upper_start[k + 1]; ++e) {
            int i = a.upper[e].row;
            y_[i] += values[a.upper[e].ik];
            z_[i] += values[a.upper[e].ki];
            int length = 0;
            for (; flag_[i] != k; i = a.parent[i]) {
                pattern_[length++] = i;
                flag_[i] = k;
            }
            while (length > 0) pattern_[--top] = pattern_[--length];
        }
        double pivot = values[a.diagonal[k]];
        for (; top < n; ++top) {
            const int i = pattern_[top];
            const double yi = y_[i], zi = z_[i];
            y_[i] = z_[i] = 0.0;
            // Column i so far: the rows of its supernode's triangle (i + 1 on), then those
            // below it.
            const int begin = a.column_start[i], count = count_[i], triangle = std::min(count, a.last[i] - i);
            subtract_multiple(&y_[i + 1], &lower_[begin], yi, triangle);
            subtract_multiple(&z_[i + 1], &upper_factor_[begin], zi, triangle);
            const int* below = row_.data() + a.rows_start[i] - triangle;
            for (int q = triangle; q < count; ++q) {
                y_[below[q]] -= lower_[begin + q] * yi;
                z_[below[q]] -= upper_factor_[begin + q] * zi;
            }
            const double l = zi / pivot_[i];
            pivot -= l * yi;
            if (a.last[i] == i) row_[a.rows_start[i] + count] = k;
            lower_[begin + count] = l;
            upper_factor_[begin + count] = yi / pivot_[i];
            ++count_[i];
        }
        pivot_[k] = pivot;
        if (!(pivot != 0.0) || !std::isfinite(pivot)) {
            failed_ = a.old_of_new[k];
            // Leave the work arrays clean for the next factorization.
            std::fill(y_.begin(), y_.end(), 0.0);
            std::fill(z_.begin(), z_.end(), 0.0);
            return false;
        }
    }
    return true;
}

void SparseLdu::solve(std::vector<double>& x) const {
    const Analysis& a = *analysis_;
    const int n = a.n;
    const int* start = a.column_start.data();
    for (int k = 0; k < n; ++k) work_[k] = x[a.old_of_new[k]];
    // Row i is final once the columns before it are done: the pivot divides it there,
    // while it is at hand.
    for (int i = 0; i < n; ++i) {
        const double wi = work_[i];
        const int triangle = a.last[i] - i;
        subtract_multiple(&work_[i + 1], &lower_[start[i]], wi, triangle);
        const int* below = row_.data() + a.rows_start[i] - start[i] - triangle;
        for (int p = start[i] + triangle; p < start[i + 1]; ++p) work_[below[p]] -= lower_[p] * wi;
        work_[i] = wi / pivot_[i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double wi = work_[i];
        const int triangle = a.last[i] - i;
        const double* u = &upper_factor_[start[i]];
        const double* w = &work_[i + 1];
        for (int q = 0; q < triangle; ++q) wi -= u[q] * w[q];
        const int* below = row_.data() + a.rows_start[i] - start[i] - triangle;
        for (int p = start[i] + triangle; p < start[i + 1]; ++p) wi -= upper_factor_[p] * work_[below[p]];
        work_[i] = wi;
    }
    for (int k = 0; k < n; ++k) x[a.old_of_new[k]] = work_[k];
}

}  // namespace zelhost
