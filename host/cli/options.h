// zelhost's command line: one record per option, from which come the parsing, --help and
// the options table of docs/zelhost.md (a test holds the two alike).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

enum class ImageFormat { svg, png };

struct Options {
    std::string model;
    std::string module;   // empty: the zelopen module beside zelhost
    std::string csv;      // where the CSV goes; "-" for standard output
    std::string gnuplot;  // a gnuplot script to write; empty: none
    ImageFormat image_format = ImageFormat::svg;
    std::optional<double> stop_time;        // s; replaces the model's end_time
    std::optional<double> output_interval;  // s; replaces the model's output_step
    std::optional<double> call_interval;    // s; replaces the model's call_interval
    std::optional<double> call_timeout;     // s a call of the module may take; empty: no limit
    bool trace_services = false;
    bool quiet = false;
    bool check = false;
    bool help = false;
    bool version = false;
    std::string compare;  // a reference CSV to compare the run's CSV with; empty: none
    double tolerance = 0.0;                        // K or W, of every value
    std::optional<double> temperature_tolerance;   // K, of the temperatures instead
    std::optional<double> load_tolerance;          // W, of the loads instead
};

struct OptionRecord {
    const char* name;   // "--stop-time"
    const char* alias;  // another spelling ("-h"), or null
    const char* value;  // what the value is called ("SECONDS"); null for a switch
    // What it does, for --help and the docs; `code` in backquotes, which --help leaves out.
    const char* help;
    // Sets the option from its value (empty for a switch); the reason it cannot, or nothing.
    std::optional<std::string> (*set)(Options& options, const std::string& value);
    const char* needs;  // an option without which this one means nothing, or null
};

extern const std::vector<OptionRecord> option_records;

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // when options is empty: one line
};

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
