// Compares a run's CSV with a reference CSV, value by value within a tolerance, so that a
// module's behaviour on a model can be locked in and checked after every change.
#pragma once

#include <optional>
#include <string>

namespace zelhost {

// The first difference, in words: the header's columns, a value (with its time and
// column) that differs by more than the tolerance, or the rows one side lacks. Nothing
// when the two agree. A value that is not a number must match as text. Line ends may be
// "\n" or "\r\n" on either side.
std::optional<std::string> compare_csv(const std::string& produced, const std::string& reference, double tolerance);

}  // namespace zelhost
