// zelhost's command line: one record per option, from which come the parsing, --help and
// the options table of docs/zelhost.md (a test holds the two alike).
#pragma once

#include "cli/option_records.h"
#include "model/overrides.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

enum class ImageFormat { svg, png };

// A call of a thermal controller takes microseconds; one that takes a minute hangs.
inline constexpr double default_call_timeout = 60.0;  // s

struct Options {
    std::string model;
    std::string module;   // empty: the zelopen module beside zelhost
    std::string csv;      // where the CSV goes; "-" for standard output
    std::string gnuplot;  // a gnuplot script to write; empty: none
    ImageFormat image_format = ImageFormat::svg;
    std::optional<double> stop_time;        // s; replaces the model's end_time
    std::optional<double> output_interval;  // s; replaces the model's output_step
    std::optional<double> call_interval;    // s; replaces the model's call_interval
    double call_timeout = default_call_timeout;  // s a call of the module may take
    bool trace_services = false;
    bool quiet = false;
    bool check = false;
    bool help = false;
    bool version = false;
    std::string compare;  // a reference CSV to compare the run's CSV with; empty: none
    double tolerance = 0.0;                        // K or W, of every value
    std::optional<double> temperature_tolerance;   // K, of the temperatures instead
    std::optional<double> load_tolerance;          // W, of the loads instead
    std::vector<Override> overrides;  // --set, in the order given
    std::string result;  // where to write the run's result and requirements; empty: nowhere
    std::string steps;   // where to write every accepted step and call; empty: nowhere
    std::string record;  // where to write the run's trace; empty: nowhere
};

using OptionRecord = OptionRecordOf<Options>;

extern const std::vector<OptionRecord> option_records;

using ParsedOptions = ParsedOf<Options>;

// The arguments after the program name. Options take their value as the next argument or
// after '='; "--" ends the options.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

// Where the image of a gnuplot script goes: the script's path with the image's extension.
std::string image_path(const Options& options);

// The text of --help.
std::string usage_text();

// The options table of docs/zelhost.md, in Markdown.
std::string options_table();

}  // namespace zelhost
