#include "cli/options.h"

#include "run/outcome.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

namespace zelhost {

namespace {

std::optional<double> number(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

template <std::string Options::*member>
std::optional<std::string> text(Options& options, const std::string& value) {
    if (value.empty()) return std::string("needs a value");
    options.*member = value;
    return std::nullopt;
}

template <std::optional<double> Options::*member>
std::optional<std::string> seconds(Options& options, const std::string& value) {
    const std::optional<double> read = number(value);
    if (!read || !(*read > 0.0)) return "takes a number of seconds > 0, not " + value;
    options.*member = read;
    return std::nullopt;
}

template <bool Options::*member>
std::optional<std::string> on(Options& options, const std::string&) {
    options.*member = true;
    return std::nullopt;
}

template <auto member>
std::optional<std::string> at_least_zero(Options& options, const std::string& value) {
    const std::optional<double> read = number(value);
    if (!read || *read < 0.0) return "needs a number of 0 or more, not " + value;
    options.*member = *read;
    return std::nullopt;
}

std::optional<std::string> image_format(Options& options, const std::string& value) {
    if (value == "svg") options.image_format = ImageFormat::svg;
    else if (value == "png") options.image_format = ImageFormat::png;
    else return "takes svg or png, not " + value;
    return std::nullopt;
}

}  // namespace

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
     "end the run when one call of the module takes longer (default: no limit)", seconds<&Options::call_timeout>,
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
    {"--trace-services", nullptr, nullptr,
     "report on standard error each call of a service routine that the stand-in host does nothing for",
     on<&Options::trace_services>, nullptr},
    {"--version", nullptr, nullptr, "show zelhost's version", on<&Options::version>, nullptr},
    {"--help", "-h", nullptr, "show the usage, the options and the exit statuses", on<&Options::help>, nullptr},
};

namespace {

const OptionRecord* find_option(const std::string& name) {
    for (const OptionRecord& record : option_records)
        if (name == record.name || (record.alias != nullptr && name == record.alias)) return &record;
    return nullptr;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a misspelt name most likely meant: the only one it begins, or the nearest
// within a few edits.
const OptionRecord* nearest_option(const std::string& name) {
    const OptionRecord* begun = nullptr;
    int begun_count = 0;
    const OptionRecord* nearest = nullptr;
    std::size_t best = std::max<std::size_t>(1, std::min<std::size_t>(3, name.size() / 4)) + 1;
    for (const OptionRecord& record : option_records) {
        const std::string full = record.name;
        if (name.size() >= 4 && full.compare(0, name.size(), name) == 0) begun = &record, ++begun_count;
        const std::size_t distance = edit_distance(name, full);
        if (distance < best) best = distance, nearest = &record;
    }
    return begun_count == 1 ? begun : nearest;
}

std::string unknown_option(const std::string& argument, const std::string& name) {
    std::string error = "unknown option " + argument;
    if (const OptionRecord* meant = nearest_option(name)) error += "; did you mean " + std::string(meant->name) + "?";
    return error;
}

std::string without_backquotes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
}

std::string synopsis(const OptionRecord& record) {
    std::string text = record.name;
    if (record.alias != nullptr) text += std::string(", ") + record.alias;
    if (record.value != nullptr) text += std::string(" ") + record.value;
    return text;
}

// The help of an option, after a column of its names, wrapped to the width of a terminal.
std::string usage_entry(const OptionRecord& record) {
    constexpr std::size_t column = 27, width = 92;
    std::string help = without_backquotes(record.help);
    if (record.needs != nullptr) help = std::string("with ") + record.needs + ": " + help;
    std::string text = "  " + synopsis(record);
    text += text.size() + 1 < column ? std::string(column - text.size(), ' ') : "\n" + std::string(column, ' ');
    std::size_t line_start = text.size() - column;
    for (std::size_t at = 0; at < help.size();) {
        std::size_t end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(at, end - at);
        const bool first = text.size() - line_start == column;
        if (!first && text.size() - line_start + 1 + word.size() > width) {
            text += "\n" + std::string(column, ' ');
            line_start = text.size() - column;
        } else if (!first) {
            text += ' ';
        }
        text += word;
        at = end + 1;
    }
    return text + "\n";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options options;
    std::vector<std::string> positional;
    std::set<std::string> given;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const OptionRecord* record = find_option(name);
        if (record == nullptr) {
            parsed.error = unknown_option(argument, name);
            return parsed;
        }
        std::string value;
        if (record->value == nullptr) {
            if (equals != std::string::npos) {
                parsed.error = name + " takes no value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = name + " needs a value";
            return parsed;
        }
        if (const auto problem = record->set(options, value)) {
            parsed.error = name + " " + *problem;
            return parsed;
        }
        given.insert(record->name);
    }
    if (options.help || options.version) {
        parsed.options = options;
        return parsed;
    }
    if (positional.size() != 1) {
        parsed.error = positional.empty() ? "no model file given" : "more than one model file given";
        return parsed;
    }
    options.model = positional[0];
    for (const OptionRecord& record : option_records)
        if (record.needs != nullptr && given.count(record.name) != 0 && given.count(record.needs) == 0) {
            parsed.error = std::string(record.name) + " needs " + record.needs;
            return parsed;
        }
    // The image takes the script's name with its own extension: the two must differ.
    if (!options.gnuplot.empty() && std::filesystem::u8path(options.gnuplot).extension() ==
                                        std::filesystem::u8path(image_path(options)).extension()) {
        parsed.error = "--gnuplot names the script, not the image: " + options.gnuplot + " ends in " +
                       std::filesystem::u8path(image_path(options)).extension().u8string();
        return parsed;
    }
    if (options.csv.empty())
        options.csv = std::filesystem::u8path(options.model).stem().u8string() + ".csv";
    parsed.options = options;
    return parsed;
}

std::string image_path(const Options& options) {
    return std::filesystem::u8path(options.gnuplot)
        .replace_extension(options.image_format == ImageFormat::png ? ".png" : ".svg")
        .u8string();
}

std::string usage_text() {
    std::string text =
        "usage: zelhost [options] MODEL.toml\n"
        "\n"
        "Runs the thermal model through a zelopen module as the real host would, writes a CSV of\n"
        "the chosen temperatures and heater loads, and prints what the run did.\n"
        "\n";
    for (const OptionRecord& record : option_records) text += usage_entry(record);
    text += "\nExit status:\n";
    for (const ExitStatusMeaning& exit : exit_status_meanings)
        text += "  " + std::to_string(exit.status) + "  " + exit.meaning + "\n";
    return text;
}

std::string options_table() {
    std::string table = "| option | meaning |\n| --- | --- |\n";
    for (const OptionRecord& record : option_records) {
        std::string help = record.help;
        if (record.needs != nullptr) help = std::string("with `") + record.needs + "`: " + help;
        std::string escaped;
        for (char c : help) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
        table += "| `" + synopsis(record) + "` | " + escaped + " |\n";
    }
    return table;
}

}  // namespace zelhost
