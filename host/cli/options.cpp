#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace zelhost {

const char usage_text[] =
    "usage: zelhost [options] MODEL.toml\n"
    "\n"
    "Runs the thermal model through a zelopen module as the real host would, writes a CSV of\n"
    "the chosen temperatures and heater loads, and prints what the run did.\n"
    "\n"
    "  --module PATH            the module to load (default: zelopen.so or zelopen.dll beside\n"
    "                           zelhost)\n"
    "  --csv PATH               where to write the CSV (default: MODEL's name with .csv, in the\n"
    "                           current folder); '-' for standard output, the report then goes\n"
    "                           to standard error\n"
    "  --gnuplot PATH           also write a gnuplot script there; 'gnuplot PATH' then draws the\n"
    "                           CSV into an image of the same name as the script\n"
    "  --image-format FORMAT    svg (default) or png, the image the script draws\n"
    "  --stop-time SECONDS      run to this time instead of the model's end_time\n"
    "  --output-interval SECONDS\n"
    "                           call the module and write a row this often instead of the\n"
    "                           model's output_step\n"
    "  --call-timeout SECONDS   end the run when one call of the module takes longer\n"
    "                           (default: no limit)\n"
    "  --check                  read the model and load the module, run nothing\n"
    "  --quiet                  print nothing but errors\n"
    "  --compare FILE           compare the CSV with the reference CSV FILE; name the first\n"
    "                           time and column that differ, or the rows missing, and exit\n"
    "                           with 1\n"
    "  --tolerance K            with --compare: let values differ by up to K (default 0)\n"
    "  --temperature-tolerance K\n"
    "                           with --compare: let temperatures differ by up to K instead\n"
    "  --load-tolerance W       with --compare: let loads differ by up to W instead\n"
    "  --trace-services         report on standard error each call of a service routine that\n"
    "                           the stand-in host does nothing for\n"
    "  --version                show zelhost's version\n"
    "  --help                   show this text\n"
    "\n"
    "Exit status: 0 the run (or the check) is done, 1 the run failed or an input or output\n"
    "could not be used, 2 the command line is wrong.\n";

namespace {

std::optional<double> positive_seconds(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options options;
    std::vector<std::string> positional;
    std::string tolerance, temperature_tolerance, load_tolerance;
    bool options_ended = false;
    std::string stop_time, output_interval, call_timeout, image_format;
    const struct {
        const char* name;
        std::string* value;
    } valued[] = {
        {"--module", &options.module},          {"--csv", &options.csv},
        {"--gnuplot", &options.gnuplot},        {"--image-format", &image_format},
        {"--stop-time", &stop_time},            {"--output-interval", &output_interval},
        {"--call-timeout", &call_timeout},      {"--compare", &options.compare},
        {"--tolerance", &tolerance},            {"--temperature-tolerance", &temperature_tolerance},
        {"--load-tolerance", &load_tolerance},  {"--result", &options.result},
    };
    const struct {
        const char* name;
        bool* value;
    } switches[] = {
        {"--trace-services", &options.trace_services}, {"--quiet", &options.quiet}, {"--check", &options.check},
        {"--help", &options.help},  {"-h", &options.help}, {"--version", &options.version},
    };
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
        if (name == "--set") {
            if (equals == std::string::npos && i + 1 >= arguments.size()) {
                parsed.error = "--set needs a value";
                return parsed;
            }
            const std::string value = equals == std::string::npos ? arguments[++i] : argument.substr(equals + 1);
            const std::optional<Override> o = parse_override(value, parsed.error);
            if (!o) return parsed;
            options.overrides.push_back(*o);
            continue;
        }
        std::string* target = nullptr;
        for (const auto& v : valued)
            if (name == v.name) target = v.value;
        bool* on = nullptr;
        for (const auto& s : switches)
            if (equals == std::string::npos && name == s.name) on = s.value;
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
        } else if (on != nullptr) {
            *on = true;
        } else {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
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
    const struct {
        const char* name;
        const std::string& text;
        std::optional<double>& value;
    } durations[] = {
        {"--stop-time", stop_time, options.stop_time},
        {"--output-interval", output_interval, options.output_interval},
        {"--call-timeout", call_timeout, options.call_timeout},
    };
    for (const auto& d : durations) {
        if (d.text.empty()) continue;
        d.value = positive_seconds(d.text);
        if (!d.value) {
            parsed.error = std::string(d.name) + " takes a number of seconds > 0, not " + d.text;
            return parsed;
        }
    }
    std::optional<double> every;
    const struct {
        const char* name;
        const std::string& text;
        std::optional<double>& value;
    } tolerances[] = {
        {"--tolerance", tolerance, every},
        {"--temperature-tolerance", temperature_tolerance, options.temperature_tolerance},
        {"--load-tolerance", load_tolerance, options.load_tolerance},
    };
    for (const auto& t : tolerances) {
        if (t.text.empty()) continue;
        double value = 0.0;
        const char* end = t.text.data() + t.text.size();
        const auto read = std::from_chars(t.text.data(), end, value);
        if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || value < 0) {
            parsed.error = std::string(t.name) + " needs a number of 0 or more, not " + t.text;
            return parsed;
        }
        if (options.compare.empty()) {
            parsed.error = std::string(t.name) + " needs --compare";
            return parsed;
        }
        t.value = value;
    }
    options.tolerance = every.value_or(0.0);
    if (image_format == "png") {
        options.image_format = ImageFormat::png;
    } else if (!image_format.empty() && image_format != "svg") {
        parsed.error = "--image-format takes svg or png, not " + image_format;
        return parsed;
    }
    if (!image_format.empty() && options.gnuplot.empty()) {
        parsed.error = "--image-format needs --gnuplot";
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

}  // namespace zelhost
