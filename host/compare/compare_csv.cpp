#include "compare/compare_csv.h"

#include "csv/csv.h"
#include "text/format.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace zelhost {

namespace {

using Row = std::vector<std::string>;

std::vector<Row> parse(const std::string& text) {
    std::vector<Row> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        Row row;
        std::size_t cell = 0;
        for (std::size_t comma; (comma = line.find(',', cell)) != std::string::npos; cell = comma + 1)
            row.push_back(line.substr(cell, comma - cell));
        row.push_back(line.substr(cell));
        rows.push_back(row);
    }
    return rows;
}

std::optional<double> number(const std::string& cell) {
    double value = 0.0;
    const char* end = cell.data() + cell.size();
    const auto result = std::from_chars(cell.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

bool agree(const std::string& produced, const std::string& reference, double tolerance) {
    const std::optional<double> a = number(produced), b = number(reference);
    if (!a || !b) return produced == reference;
    if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
    return *a == *b || std::fabs(*a - *b) <= tolerance;
}

std::string joined(const Row& row) {
    std::string text;
    for (const std::string& cell : row) text += (text.empty() ? "" : ",") + cell;
    return text;
}

std::string time_of(const Row& row) { return row.empty() ? std::string() : row[0]; }

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::optional<std::string> compare_csv(const std::string& produced, const std::string& reference, double tolerance) {
    const std::vector<Row> ours = parse(produced), theirs = parse(reference);
    if (ours.empty() || theirs.empty())
        return std::string(ours.empty() ? "this run's CSV" : "the reference") + " is empty";
    const Row& header = theirs[0];
    if (ours[0] != header) return "the columns differ: \"" + joined(ours[0]) + "\" here, \"" + joined(header) + "\" in the reference";

    const std::size_t common = std::min(ours.size(), theirs.size());
    for (std::size_t r = 1; r < common; ++r) {
        const Row &a = ours[r], &b = theirs[r];
        if (a.size() != b.size())
            return "line " + std::to_string(r + 1) + " (time " + time_of(b) + ") has " + std::to_string(a.size()) +
                   " values here, " + std::to_string(b.size()) + " in the reference";
        for (std::size_t c = 0; c < a.size(); ++c) {
            if (agree(a[c], b[c], tolerance)) continue;
            return "at time " + time_of(b) + ", column " + header[c] + ": " + a[c] + " here, " + b[c] +
                   " in the reference (line " + std::to_string(r + 1) + ")";
        }
    }
    if (ours.size() < theirs.size())
        return "this run has no rows from time " + time_of(theirs[common]) + " on: the reference has " +
               std::to_string(theirs.size() - common) + " more";
    if (ours.size() > theirs.size())
        return "the reference has no rows from time " + time_of(ours[common]) + " on: this run has " +
               std::to_string(ours.size() - common) + " more";
    return std::nullopt;
}

std::optional<Reference> read_reference(const std::string& path, double tolerance, std::string& error) {
    Reference reference{path, {}, tolerance};
    if (!read_file(path, reference.text)) {
        error = "cannot read the reference " + path;
        return std::nullopt;
    }
    return reference;
}

bool compare_with_reference(const Reference& reference, const std::string& csv_path, std::string& message) {
    const std::string tolerance = "tolerance " + shortest(reference.tolerance);
    std::string produced;
    if (!read_file(csv_path, produced)) {
        message = "cannot read " + csv_path + " back to compare it with " + reference.path;
        return false;
    }
    if (const auto difference = compare_csv(produced, reference.text, reference.tolerance)) {
        message = "the CSV differs from " + reference.path + " (" + tolerance + "): " + *difference;
        return false;
    }
    message = "compared with " + reference.path + ": the same within " + tolerance;
    return true;
}

}  // namespace zelhost
