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

// zelhost --compare FILE --tolerance K: the reference is read before the run, so that one
// that cannot be read stops it at once, and the run's CSV file is compared with it after.
struct Reference {
    std::string path;
    std::string text;
    double tolerance = 0.0;
};

// The reference at path (UTF-8), or the reason it cannot be read.
std::optional<Reference> read_reference(const std::string& path, double tolerance, std::string& error);

// Compares the CSV file at csv_path with the reference. True when they agree; message is then
// the line to report, and otherwise what differs.
bool compare_with_reference(const Reference& reference, const std::string& csv_path, std::string& message);

}  // namespace zelhost
