// Compares a run's CSV with a reference CSV, value by value within a tolerance, so that a
// module's behaviour on a model can be locked in and checked after every change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelhost {

// How far a value may differ from the reference's: temperature columns T(...) in K, load
// columns Q(...) in W. Times and anything else must be equal.
struct Tolerances {
    double temperature = 0.0;
    double load = 0.0;
};

// "temperatures within 0.01 K, loads exactly"; empty when both are 0.
std::string describe(const Tolerances& tolerances);

// Hands over the next line of a CSV, without its line end; false after the last.
using NextLine = std::function<bool(std::string& line)>;

// The first difference, in words: the header's columns, the row times, a value (with its
// time and column) that differs by more than its tolerance, or the rows one side lacks.
// Nothing when the two agree. A value that is not a number must match as text. Line ends
// may be "\n" or "\r\n", and a UTF-8 byte order mark may open either side. What the files
// hold is quoted with control characters escaped, and long text cut short. The run's CSV
// is read a line at a time, so its size does not matter.
std::optional<std::string> compare_csv(const NextLine& produced, std::string_view reference,
                                       const Tolerances& tolerances);
std::optional<std::string> compare_csv(std::string_view produced, std::string_view reference,
                                       const Tolerances& tolerances);

// The largest reference zelhost reads; one holds every row of its run in memory.
inline constexpr std::uintmax_t reference_size_max = std::uintmax_t{256} << 20;

// zelhost --compare FILE: the reference is read before the run, so that one that cannot be
// read stops it at once, and the run's CSV file is compared with it after.
struct Reference {
    std::string path;  // as given, UTF-8
    std::string text;
    Tolerances tolerances;
};

// The reference at path, or the reason it cannot be read: not a regular file (a device or
// a FIFO could be read without end), or larger than reference_size_max.
std::optional<Reference> read_reference(const std::string& path, const Tolerances& tolerances, std::string& error);

// Compares the CSV file at csv_path with the reference. True when they agree; message is then
// the line to report, and otherwise what differs.
bool compare_with_reference(const Reference& reference, const std::string& csv_path, std::string& message);

}  // namespace zelhost
