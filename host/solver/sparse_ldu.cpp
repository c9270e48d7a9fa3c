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
    const std::vector<int>& parent = tree.parent;
    a->column_count = std::move(tree.count);
    const std::vector<int>& count = a->column_count;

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
            if (i < k) a->upper.push_back({i, p, slot(c, row[p]), 0});
        }
        a->upper_start[k + 1] = a->upper.size();
    }
    a->upper.shrink_to_fit();

    a->column_start.assign(size + 1, 0);
    for (std::size_t k = 0; k < size; ++k) a->column_start[k + 1] = a->column_start[k] + count[k];
    // Column j continues the supernode of column j + 1 when its pattern is j + 1's and j + 1:
    // j + 1 its parent, and one entry more.
    a->first.assign(size, 0);
    a->last.assign(size, 0);
    a->rows_start.assign(size, 0);
    for (int j = n - 1; j >= 0; --j) {
        const bool continues = j + 1 < n && parent[j] == j + 1 && count[j] == count[j + 1] + 1;
        a->last[j] = continues ? a->last[j + 1] : j;
    }
    std::size_t rows = 0;
    for (int j = 0; j < n; ++j) {
        a->first[j] = j > 0 && a->last[j - 1] == a->last[j] ? a->first[j - 1] : j;
        if (a->last[j] == j) {
            a->rows_start[j] = static_cast<int>(rows);
            rows += static_cast<std::size_t>(count[j]);
            a->widest_below = std::max(a->widest_below, static_cast<std::size_t>(count[j]));
        }
    }
    for (int j = 0; j < n; ++j) a->rows_start[j] = a->rows_start[a->last[j]];
    // The rows below each supernode: row k reaches, up the elimination tree from each of
    // its entries, the columns it has an entry of L in.
    a->rows.assign(rows, 0);
    {
        std::vector<int> filled(size, 0), flag(size, -1);
        for (int k = 0; k < n; ++k) {
            flag[k] = k;
            for (std::size_t e = a->upper_start[k]; e < a->upper_start[k + 1]; ++e)
                for (int j = a->upper[e].row; flag[j] != k; j = parent[j]) {
                    flag[j] = k;
                    if (a->last[j] == j) a->rows[a->rows_start[j] + filled[j]++] = k;
                }
        }
    }
    // Where each entry of A above the diagonal, and its mirror below, sit among the factors'.
    for (int k = 0; k < n; ++k)
        for (std::size_t e = a->upper_start[k]; e < a->upper_start[k + 1]; ++e) {
            Entry& entry = a->upper[e];
            const int i = entry.row, l = a->last[i];
            const int* below = a->rows.data() + a->rows_start[i];
            const int place = k <= l ? k - i - 1 : l - i + static_cast<int>(std::lower_bound(below, below + count[l], k) - below);
            entry.at = a->column_start[i] + place;
        }
    factor_entries_ = static_cast<std::size_t>(a->column_start[size]);
    analysis_ = std::move(a);
    for (auto* v : {&head_, &link_, &next_, &place_}) std::vector<int>().swap(*v);
    for (auto* v : {&lower_, &upper_factor_, &pivot_, &scale_lower_, &scale_upper_, &sum_lower_, &sum_upper_, &work_})
        std::vector<double>().swap(*v);
    return true;
}

void SparseLdu::allocate_factors() {
    const Analysis& a = *analysis_;
    const std::size_t size = static_cast<std::size_t>(a.n);
    lower_.assign(factor_entries_, 0.0);
    upper_factor_.assign(factor_entries_, 0.0);
    pivot_.assign(size, 0.0);
    for (auto* v : {&head_, &link_, &next_, &place_}) v->assign(size, -1);
    std::size_t widest = 0;
    for (int j = 0; j < a.n; ++j) widest = std::max(widest, static_cast<std::size_t>(a.last[j] - a.first[j] + 1));
    scale_lower_.assign(widest, 0.0);
    scale_upper_.assign(widest, 0.0);
    sum_lower_.assign(a.widest_below, 0.0);
    sum_upper_.assign(a.widest_below, 0.0);
    work_.assign(size, 0.0);
}

// For each column j of the target that is a row below the source, and every row r of the
// source from j on: L(r, j) D(j) loses the sum over the source's columns i of
// L(r, i) D(i) U(i, j), U(j, r) D(j) that of L(j, i) D(i) U(i, r), D(j) that of
// L(j, i) D(i) U(i, j); each sum made apart, in the order of i, then subtracted.
void SparseLdu::update_from(int source, int target) {
    const Analysis& a = *analysis_;
    const int first = a.first[source], below = a.column_count[source];
    const int* rows = a.rows.data() + a.rows_start[source];
    int q = next_[source];
    for (; q < below && rows[q] <= target; ++q) {
        const int j = rows[q], length = below - q;
        for (int i = first; i <= source; ++i) {
            const int at = a.column_start[i] + (source - i) + q;
            scale_upper_[i - first] = upper_factor_[at] * pivot_[i];
            scale_lower_[i - first] = lower_[at] * pivot_[i];
        }
        std::fill(sum_lower_.begin(), sum_lower_.begin() + length, 0.0);
        std::fill(sum_upper_.begin(), sum_upper_.begin() + length, 0.0);
        // Sums of the products, made as differences with the scale's sign turned: the same bits.
        for (int i = first; i <= source; ++i) {
            const int at = a.column_start[i] + (source - i) + q;
            subtract_multiple(sum_lower_.data(), lower_.data() + at, -scale_upper_[i - first], length);
            subtract_multiple(sum_upper_.data(), upper_factor_.data() + at, -scale_lower_[i - first], length);
        }
        pivot_[j] -= sum_lower_[0];
        const int column = a.column_start[j], triangle = target - j;
        for (int t = 1; t < length; ++t) {
            const int r = rows[q + t];
            const int at = column + (r <= target ? r - j - 1 : triangle + place_[r]);
            lower_[at] -= sum_lower_[t];
            upper_factor_[at] -= sum_upper_[t];
        }
    }
    next_[source] = q;
    if (q < below) {
        const int next_target = a.last[rows[q]];
        link_[source] = head_[next_target];
        head_[next_target] = source;
    }
}

bool SparseLdu::factorize(const double* values) {
    failed_ = -1;
    const Analysis& a = *analysis_;
    const int n = a.n;
    if (pivot_.size() != static_cast<std::size_t>(n)) allocate_factors();
    std::fill(lower_.begin(), lower_.end(), 0.0);
    std::fill(upper_factor_.begin(), upper_factor_.end(), 0.0);
    for (const Entry& e : a.upper) {
        lower_[e.at] = values[e.ki];
        upper_factor_[e.at] = values[e.ik];
    }
    for (int k = 0; k < n; ++k) pivot_[k] = values[a.diagonal[k]];
    std::fill(head_.begin(), head_.end(), -1);
    for (int first = 0; first < n;) {
        const int last = a.last[first], below = a.column_count[last];
        const int* rows = a.rows.data() + a.rows_start[last];
        for (int q = 0; q < below; ++q) place_[rows[q]] = q;
        for (int source = head_[last]; source != -1;) {
            const int next_source = link_[source];
            update_from(source, last);
            source = next_source;
        }
        // The supernode's own columns in turn, each taking what those before it add: their
        // entries are those of D U and L D until the supernode is done, and go into the later
        // columns as they are, scaled by the pivot where they multiply.
        for (int j = first; j <= last; ++j) {
            const int column = a.column_start[j], length = a.column_count[j];
            for (int i = first; i < j; ++i) {
                const int at = a.column_start[i] + (j - i - 1);
                const double l = lower_[at] / pivot_[i], u = upper_factor_[at] / pivot_[i];
                pivot_[j] -= l * upper_factor_[at];
                subtract_multiple(upper_factor_.data() + column, upper_factor_.data() + at + 1, l, length);
                subtract_multiple(lower_.data() + column, lower_.data() + at + 1, u, length);
            }
            const double pivot = pivot_[j];
            if (!(pivot != 0.0) || !std::isfinite(pivot)) {
                failed_ = a.old_of_new[j];
                return false;
            }
        }
        for (int j = first; j <= last; ++j)
            for (int p = a.column_start[j]; p < a.column_start[j + 1]; ++p) {
                lower_[p] /= pivot_[j];
                upper_factor_[p] /= pivot_[j];
            }
        if (below > 0) {
            next_[last] = 0;
            const int next_target = a.last[rows[0]];
            link_[last] = head_[next_target];
            head_[next_target] = last;
        }
        first = last + 1;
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
        if (triangle > 0) subtract_multiple(work_.data() + i + 1, lower_.data() + start[i], wi, triangle);
        const int* below = a.rows.data() + a.rows_start[i];
        const double* l = lower_.data() + start[i] + triangle;
        for (int q = 0; q < start[i + 1] - start[i] - triangle; ++q) work_[below[q]] -= l[q] * wi;
        work_[i] = wi / pivot_[i];
    }
    // Each row's sum takes the rows below its supernode first, then its triangle from the
    // far end: the row just solved comes last, so that the sums of consecutive rows overlap
    // instead of each waiting for the one before.
    for (int i = n - 1; i >= 0; --i) {
        double wi = work_[i];
        const int triangle = a.last[i] - i;
        const int* below = a.rows.data() + a.rows_start[i];
        const double* u = upper_factor_.data() + start[i];
        for (int q = 0; q < start[i + 1] - start[i] - triangle; ++q) wi -= u[triangle + q] * work_[below[q]];
        const double* w = work_.data() + i + 1;
        for (int q = triangle - 1; q >= 0; --q) wi -= u[q] * w[q];
        work_[i] = wi;
    }
    for (int k = 0; k < n; ++k) x[a.old_of_new[k]] = work_[k];
}

}  // namespace zelhost
