// The candidate a mistyped name most likely meant, for "did you mean" in error messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

// The candidate closest to name by edits (insert, delete, replace, swap of neighbours), if
// it is close enough to be a slip rather than another name: a quarter of name's characters
// (at least one, at most three). Ties go to the earlier candidate.
std::optional<std::string> nearest(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace zelhost
