/*
 * Checks a finished zelhost run against what its exit status promises. broken_invariants parses
 * the run's command line and reads its model the way zelhost would, with the stop time and output
 * interval options applied. It returns no findings when either step fails or the model has a run
 * problem. It takes the CSV from the file, or from what was printed when the csv option is "-",
 * and checks the header, the last line's end, each row's width and time, and that the times
 * increase. Only after exit status 0 does it also require every output time, finite values and a
 * closing energy balance.
 */
#include "tests/invariants/run_invariants.h"

#include "cli/options.h"
#include "csv/csv.h"
#include "model/read_model.h"
#include "solver/solver.h"
#include "text/format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace zelhost {

namespace {

// Keeps empty parts: text with n separators gives n + 1 parts, so "a,,b" gives three, and text
// ending in the separator ends with an empty part, which broken_invariants uses to tell a finished
// last line.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Takes the field by value so it can be lowered in place; any field containing "nan" or "inf" in
// any case counts, such as "-INF" or "nan".
bool not_finite(std::string field) {
    std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return std::tolower(c); });
    return field.find("nan") != std::string::npos || field.find("inf") != std::string::npos;
}

// The largest relative residual the energy balance of a completed run may show: the
// solver's error control and Newton's iterations stop far below it.
constexpr double balance_residual_max = 1e-6;

}  // namespace

std::vector<std::string> broken_invariants(const FinishedRun& run) {
    std::vector<std::string> broken;
    const ParsedOptions parsed = parse_options(run.arguments);
    // Help, version and check runs write no CSV, and a command line that does not parse ran
    // nothing, so none of them has an invariant to break.
    if (!parsed.options || parsed.options->help || parsed.options->version || parsed.options->check) return broken;
    const Options& options = *parsed.options;
    ReadResult read = read_model(options.model);
    if (!read.ok()) return broken;
    Model& model = *read.model;
    // The run used these overrides, so the expected output times and row count must use them too.
    if (options.stop_time) model.run.end_time = *options.stop_time;
    if (options.output_interval) model.run.output_step = *options.output_interval;
    // A model with a run problem was never integrated, so there is nothing to check.
    if (run_problem(model)) return broken;

    // With csv "-" the rows went to standard output, so they are looked for in what was printed.
    const std::string csv = options.csv == "-" ? run.printed : run.csv;
    const std::string header = csv_header(model);
    // A run that stopped before writing leaves whatever was there: not its CSV.
    if (csv.compare(0, header.size(), header) != 0) {
        // Only a run that claims success must have written its CSV; a failed run may stop before
        // its header and leave an older file, as in the tests' "an earlier run".
        if (run.status == 0) broken.push_back("exit status 0, but the CSV does not start with the model's header");
        return broken;
    }
    // A complete CSV ends in '\n', so its last split part is empty; anything else is a row cut
    // mid-write. It is popped either way, so a cut row is reported once and not again for its
    // width.
    std::vector<std::string> lines = split(csv.substr(header.size()), '\n');
    if (!lines.back().empty()) broken.push_back("the CSV's last line is cut: " + lines.back());
    lines.pop_back();
    // The time column, then one per temperature and one per load the model writes: two
    // temperatures and no loads give 3.
    const std::size_t columns = 1 + model.run.csv_temperatures.size() + model.run.csv_loads.size();
    // The index of the last output time: for 0 to 5 s every 1 s it is 5, so a complete CSV has 6
    // rows.
    const std::int64_t last_step = output_step_count(model.run);
    // Gathered over every row, but reported only for status 0, since a failed run may have stopped
    // at a NaN.
    bool finite = true;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<std::string> fields = split(lines[k], ',');
        const std::string row = "row " + std::to_string(k + 1);
        if (fields.size() != columns) {
            broken.push_back(row + " has " + std::to_string(fields.size()) + " columns, the header " +
                             std::to_string(columns));
            // The fields of a row of the wrong width may be shifted, so they are not checked
            // further.
            continue;
        }
        for (const std::string& field : fields) finite = finite && !not_finite(field);
        const double time = std::strtod(fields[0].c_str(), nullptr);
        // Row k is due at output time k. A row past the last output time expects NaN, which fails
        // the comparison below, so an extra row is reported there.
        const double expected = static_cast<std::int64_t>(k) <= last_step ? output_time(model.run, static_cast<std::int64_t>(k))
                                                                        : NAN;
        // A tolerance of 1e-6 relative, or absolute below 1 s. The negated <= also reports a time
        // that is NaN.
        if (!(std::fabs(time - expected) <= 1e-6 * std::max(1.0, std::fabs(expected))))
            broken.push_back(row + " is at t = " + fields[0] + " s, not at output time " + shortest(expected) + " s");
        // Reads the previous line's first field even when that line had the wrong width.
        if (k > 0 && !(time > std::strtod(split(lines[k - 1], ',')[0].c_str(), nullptr)))
            broken.push_back(row + "'s time does not increase");
    }
    // A failed run may stop anywhere, so the checks below hold only for status 0.
    if (run.status != 0) return broken;

    // A complete run writes every output time from 0 to end_time: last_step + 1 rows.
    if (static_cast<std::int64_t>(lines.size()) != last_step + 1)
        broken.push_back("exit status 0, but the CSV holds " + std::to_string(lines.size()) + " of the " +
                         std::to_string(last_step + 1) + " output times up to " + shortest(model.run.end_time) + " s");
    if (!finite) broken.push_back("exit status 0, but the CSV holds a value that is not a finite number");
    // Captures the relative residual: from "residual 1.0e-15 J (2.0e-16 of the largest term)" it
    // takes 2.0e-16. A residual printed as nan fails the negated comparison. Output with no such
    // line is not checked.
    static const std::regex residual(R"(residual +\S+ J \((\S+) of the largest term\))");
    std::smatch match;
    if (std::regex_search(run.printed, match, residual) &&
        !(std::strtod(match[1].str().c_str(), nullptr) <= balance_residual_max))
        broken.push_back("the energy balance does not close: " + match[0].str());
    static const std::regex unavailable(R"(energy balance[^\n]*not available)");
    // A balance reported as not available breaks an invariant only when the CSV holds more than
    // one row.
    if (std::regex_search(run.printed, unavailable) && lines.size() > 1)
        broken.push_back("exit status 0, but the energy balance is not available");
    return broken;
}

}  // namespace zelhost
