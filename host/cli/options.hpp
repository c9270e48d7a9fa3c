// zelhost's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct Options {
    std::string model;
    std::string module;   // empty: the zelopen module beside zelhost
    std::string csv;      // where the CSV goes
    std::string gnuplot;  // a gnuplot script to write beside the CSV; empty: none
    bool trace_services = false;
    bool help = false;
    std::string compare;  // a reference CSV to compare the run's CSV with; empty: none
    double tolerance = 0.0;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // when options is empty
};

// The arguments after the program name. Options take their value as the next argument or
// after '='; "--" ends the options.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

extern const char usage_text[];

}  // namespace zelhost
