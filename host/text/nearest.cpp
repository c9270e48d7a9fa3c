/*
 * Picks the candidate that needs the fewest edits to become name, with a swap of two neighbouring
 * characters counted as one edit. A candidate qualifies only if its count is within a quarter of
 * name's length, clamped to between one and three. Each candidate is scored on its own with a full
 * dynamic-programming table.
 */
#include "text/nearest.h"

#include <algorithm>

namespace zelhost {

namespace {

// Optimal string alignment distance: Levenshtein's, with a swap of neighbours as one edit.
std::size_t distance(std::string_view a, std::string_view b) {
    // Cell [i][j] holds the edits that turn a's first i characters into b's first j. Row 0 and
    // column 0 are pure insertions and deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap applies only where the last two characters of each prefix are crossed. For
            // "ab" against "ba", d[2][2] = d[0][0] + 1 = 1 rather than 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> nearest(std::string_view name, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    std::size_t best_distance = 0;
    for (const std::string& candidate : candidates) {
        // Names far longer than any model's are not worth the quadratic table.
        if (candidate.size() > 200 || name.size() > 200) continue;
        const std::size_t d = distance(name, candidate);
        // A 9-character name allows 9/4 = 2. A 2-character name gives 0, raised to 1, and a
        // 20-character name gives 5, capped at 3.
        const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, name.size() / 4));
        // Only strictly fewer edits replace the best, so among equal distances the earlier
        // candidate stays.
        if (d > allowed || (best && d >= best_distance)) continue;
        best = candidate;
        best_distance = d;
    }
    return best;
}

}  // namespace zelhost
