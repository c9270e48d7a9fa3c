#include "cli/options.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace zelhost {

const char usage_text[] =
    "usage: zelhost [options] MODEL.toml\n"
    "\n"
    "Runs the thermal model through a zelopen module as the real host would, writes a CSV of\n"
    "the chosen temperatures and heater loads, and prints what the heater controls did.\n"
    "\n"
    "  --module PATH      the module to load (default: zelopen.so or zelopen.dll beside zelhost)\n"
    "  --csv PATH         where to write the CSV (default: MODEL's name with .csv, in the\n"
    "                     current folder)\n"
    "  --gnuplot PATH     also write a gnuplot script there; 'gnuplot PATH' then draws the CSV\n"
    "                     into an SVG of the same name as the script\n"
    "  --compare FILE     compare the CSV with the reference CSV FILE; name the first time\n"
    "                     and column that differ, or the rows missing, and exit with 1\n"
    "  --tolerance K      with --compare: let values differ by up to K (default 0)\n"
    "  --trace-services   report on standard error each call of a service routine that the\n"
    "                     stand-in host does nothing for\n"
    "  --help             show this text\n";

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options options;
    std::vector<std::string> positional;
    std::string tolerance;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument.compare(0, 1, "-") != 0) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::string* target = name == "--module" ? &options.module
                              : name == "--csv"   ? &options.csv
                              : name == "--gnuplot" ? &options.gnuplot
                              : name == "--compare" ? &options.compare
                              : name == "--tolerance" ? &tolerance
                                                    : nullptr;
        if (target != nullptr) {
            if (equals != std::string::npos) {
                *target = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                *target = arguments[++i];
            } else {
                parsed.error = name + " needs a value";
                return parsed;
            }
            if (target->empty()) {
                parsed.error = name + " needs a value";
                return parsed;
            }
        } else if (equals == std::string::npos && name == "--trace-services") {
            options.trace_services = true;
        } else if (equals == std::string::npos && (name == "--help" || name == "-h")) {
            options.help = true;
        } else {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
    }
    if (options.help) {
        parsed.options = options;
        return parsed;
    }
    if (positional.size() != 1) {
        parsed.error = positional.empty() ? "no model file given" : "more than one model file given";
        return parsed;
    }
    options.model = positional[0];
    if (!tolerance.empty()) {
        const char* end = tolerance.data() + tolerance.size();
        const auto read = std::from_chars(tolerance.data(), end, options.tolerance);
        if (read.ec != std::errc() || read.ptr != end || !std::isfinite(options.tolerance) || options.tolerance < 0) {
            parsed.error = "--tolerance needs a number of 0 or more, not " + tolerance;
            return parsed;
        }
        if (options.compare.empty()) {
            parsed.error = "--tolerance needs --compare";
            return parsed;
        }
    }
    // The image takes the script's name with .svg: the two must differ.
    if (!options.gnuplot.empty() && std::filesystem::u8path(options.gnuplot).extension() == ".svg") {
        parsed.error = "--gnuplot names the script, not the image: " + options.gnuplot + " ends in .svg";
        return parsed;
    }
    if (options.csv.empty())
        options.csv = std::filesystem::u8path(options.model).stem().u8string() + ".csv";
    parsed.options = options;
    return parsed;
}

}  // namespace zelhost
