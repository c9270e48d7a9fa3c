/*
 * Describes each zelhost option by one record of name, value, help and setter, and builds the
 * parsed options, the --help text and the docs table from that one list. Each setter reads one
 * option's value into Options and returns the reason it cannot, which parse_by_records prefixes
 * with the option's name. parse_options runs the generic parse, then checks the gnuplot name and
 * fills in the default CSV path, skipping both for --help and --version.
 */
#include "cli/options.h"

#include "run/outcome.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

namespace zelhost {

namespace {

// Reads the whole text as a finite number: std::from_chars takes no leading space or '+', so " 2"
// and "+2" fail, as do trailing characters such as "2s", an out-of-range value, and the "inf" or
// "nan" it does parse.
std::optional<double> number(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Stores the value as given; an empty value is refused, which parse_by_records reports as, for
// example, "--csv needs a value".
template <std::string Options::*member>
std::optional<std::string> text(Options& options, const std::string& value) {
    if (value.empty()) return std::string("needs a value");
    options.*member = value;
    return std::nullopt;
}

// Takes auto so one setter serves both the std::optional<double> members such as stop_time and the
// plain double call_timeout. Zero and negatives are refused: "0" gives "takes a number of seconds
// > 0, not 0".
template <auto member>
std::optional<std::string> seconds(Options& options, const std::string& value) {
    const std::optional<double> read = number(value);
    if (!read || !(*read > 0.0)) return "takes a number of seconds > 0, not " + value;
    options.*member = *read;
    return std::nullopt;
}

// A switch: the value is ignored and the member only ever becomes true, so giving it twice is the
// same as once.
template <bool Options::*member>
std::optional<std::string> on(Options& options, const std::string&) {
    options.*member = true;
    return std::nullopt;
}

// Like seconds, but 0 is allowed, so "--tolerance 0" asks for an exact match while "-0.5" is
// refused.
template <auto member>
std::optional<std::string> at_least_zero(Options& options, const std::string& value) {
    const std::optional<double> read = number(value);
    if (!read || *read < 0.0) return "needs a number of 0 or more, not " + value;
    options.*member = *read;
    return std::nullopt;
}

// Each --set appends one override, so overrides keep the command line's order; parse_override's
// error is returned as it is and gains the "--set " prefix.
std::optional<std::string> add_override(Options& options, const std::string& value) {
    std::string error;
    const std::optional<Override> read = parse_override(value, error);
    if (!read) return error;
    options.overrides.push_back(*read);
    return std::nullopt;
}

// Matches exactly and case-sensitively, so "SVG" is refused.
std::optional<std::string> image_format(Options& options, const std::string& value) {
    if (value == "svg") options.image_format = ImageFormat::svg;
    else if (value == "png") options.image_format = ImageFormat::png;
    else return "takes svg or png, not " + value;
    return std::nullopt;
}

}  // namespace

// The records' order here is the order of option_texts and so of find_option's indexes into this
// vector; the last field names an option this one needs, which missing_need checks once a model
// file is given, so --image-format without --gnuplot is an error.
const std::vector<OptionRecord> option_records = {
    {"--module", nullptr, "PATH", "the module to load (default: `zelopen.so` or `zelopen.dll` beside zelhost, or the package's "
     "`lib/zelopen/zelopen.so`)",
     text<&Options::module>, nullptr},
    {"--csv", nullptr, "PATH",
     "where to write the CSV (default: the model's name with `.csv`, in the current folder); `-` for standard "
     "output, the report then goes to standard error",
     text<&Options::csv>, nullptr},
    {"--gnuplot", nullptr, "PATH",
     "also write a gnuplot script there; `gnuplot PATH` then draws the CSV into an image of the same name as the "
     "script",
     text<&Options::gnuplot>, nullptr},
    {"--image-format", nullptr, "FORMAT", "`svg` (default) or `png`, the image the script draws", image_format,
     "--gnuplot"},
    {"--stop-time", nullptr, "SECONDS", "run to this time instead of the model's `end_time`",
     seconds<&Options::stop_time>, nullptr},
    {"--output-interval", nullptr, "SECONDS", "write a row this often instead of the model's `output_step`",
     seconds<&Options::output_interval>, nullptr},
    {"--call-interval", nullptr, "SECONDS",
     "call the module this often instead of the model's `call_interval` (which is `output_step` unless the model "
     "sets it)",
     seconds<&Options::call_interval>, nullptr},
    {"--call-timeout", nullptr, "SECONDS",
     "end the run when one call of the module takes longer (default: 60; a value beyond some 290 years is no "
     "limit)",
     seconds<&Options::call_timeout>,
     nullptr},
    {"--check", nullptr, nullptr, "read the model, load the module and check the outputs; run nothing, write nothing",
     on<&Options::check>, nullptr},
    {"--quiet", nullptr, nullptr, "print nothing but errors", on<&Options::quiet>, nullptr},
    {"--compare", nullptr, "FILE",
     "compare the CSV with the reference CSV `FILE`; name the first time and column that differ, or the rows "
     "missing, and exit with 1",
     text<&Options::compare>, nullptr},
    {"--tolerance", nullptr, "K", "let values differ by up to `K` from the reference (default 0)",
     at_least_zero<&Options::tolerance>, "--compare"},
    {"--temperature-tolerance", nullptr, "K", "let temperatures differ by up to `K` instead",
     at_least_zero<&Options::temperature_tolerance>, "--compare"},
    {"--load-tolerance", nullptr, "W", "let loads differ by up to `W` instead", at_least_zero<&Options::load_tolerance>,
     "--compare"},
    {"--set", nullptr, "KEY=VALUE",
     "change a value of the model before it is checked, e.g. `node.p11.capacitance=150`; as often as needed",
     add_override, nullptr},
    {"--result", nullptr, "FILE",
     "also write the run's status (`met`, `violated`, `failed`), exit status and each requirement's worst value, "
     "time and margin to `FILE`, in TOML",
     text<&Options::result>, nullptr},
    {"--steps", nullptr, "FILE",
     "also write what the requirements are judged on to `FILE`, a CSV: a line per call of the module and per step "
     "the solver accepted, `kind,time`, every node's temperature and the loads the call left",
     text<&Options::steps>, nullptr},
    {"--record", nullptr, "FILE",
     "also write the run's trace to `FILE`, as a module's recording build writes it in a host: the binding, the "
     "blocks, every call with the temperatures and loads at the positions the service calls named, every service "
     "call with its answer and the module's standard output; `zelhost replay` reads it",
     text<&Options::record>, nullptr},
    {"--trace-services", nullptr, nullptr,
     "report on standard error each call of a service routine that the stand-in host does nothing for",
     on<&Options::trace_services>, nullptr},
    {"--version", nullptr, nullptr, "show zelhost's version", on<&Options::version>, nullptr},
    {"--help", "-h", nullptr, "show the usage, the options and the exit statuses", on<&Options::help>, nullptr},
};

// Every return sets exactly one of parsed.options and parsed.error; the model file goes straight
// into options.model as parse_command_line's file argument.
ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options options;
    const auto needs_no_file = [](const Options& o) { return o.help || o.version; };
    if (auto problem = parse_command_line(option_records, arguments, options, "model file", needs_no_file, options.model)) {
        parsed.error = *problem;
        return parsed;
    }
    // With --help or --version no model file was required, so the gnuplot and CSV steps below are
    // skipped.
    if (needs_no_file(options)) {
        parsed.options = options;
        return parsed;
    }
    // The image takes the script's name with its own extension: the two must differ.
    if (!options.gnuplot.empty() && std::filesystem::u8path(options.gnuplot).extension() ==
                                        std::filesystem::u8path(image_path(options)).extension()) {
        // For --gnuplot plot.svg with the default svg format, image_path gives plot.svg again and
        // this error says it ends in .svg; plot.gp gives plot.svg and passes.
        parsed.error = "--gnuplot names the script, not the image: " + options.gnuplot + " ends in " +
                       std::filesystem::u8path(image_path(options)).extension().u8string();
        return parsed;
    }
    // The default CSV lands in the current folder, not the model's: models/m.toml gives m.csv.
    if (options.csv.empty())
        options.csv = std::filesystem::u8path(options.model).stem().u8string() + ".csv";
    parsed.options = options;
    return parsed;
}

// replace_extension swaps only the last extension: run.plot.gp becomes run.plot.png with
// --image-format png.
std::string image_path(const Options& options) {
    return std::filesystem::u8path(options.gnuplot)
        .replace_extension(options.image_format == ImageFormat::png ? ".png" : ".svg")
        .u8string();
}

std::string usage_text() {
    const char* text =
        "usage: zelhost [options] MODEL.toml\n"
        "       zelhost sweep [options] SWEEP.toml   (zelhost sweep --help tells more)\n"
        "       zelhost replay TRACE [--module PATH] (zelhost replay --help tells more)\n"
        "\n"
        "Runs the thermal model through a zelopen module as the real host would, writes a CSV of\n"
        "the chosen temperatures and heater loads, and prints what the run did.\n"
        "\n";
    // usage_of appends the options' lines and the exit statuses after this head, which ends in a
    // blank line to separate them.
    return usage_of(text, option_texts(option_records), exit_status_meanings, std::size(exit_status_meanings));
}

std::string options_table() { return markdown_options_table(option_texts(option_records)); }

}  // namespace zelhost
