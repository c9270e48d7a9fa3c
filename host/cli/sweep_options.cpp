/*
 * Describes the sweep subcommand's options as records with setters into SweepOptions, and parses a
 * sweep command line through the same parse_command_line as zelhost's own options. Before parsing,
 * a joined -jN is split into -j and N. The --help text and the docs table are built from the same
 * sweep_option_records.
 */
#include "cli/sweep_options.h"

#include "run/outcome.h"

#include <charconv>
#include <filesystem>

namespace zelhost {

namespace {

// Reads a base-10 whole number that fills the text and lies within low..high inclusive; from_chars
// reports overflow as an error, so a huge value fails instead of wrapping. With 1..1024, "0",
// "1025" and "4x" all fail.
std::optional<long long> whole_number(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

template <std::string SweepOptions::*member>
std::optional<std::string> text(SweepOptions& options, const std::string& value) {
    if (value.empty()) return std::string("needs a value");
    options.*member = value;
    return std::nullopt;
}

template <bool SweepOptions::*member>
std::optional<std::string> on(SweepOptions& options, const std::string&) {
    options.*member = true;
    return std::nullopt;
}

std::optional<std::string> jobs(SweepOptions& options, const std::string& value) {
    const auto n = whole_number(value, 1, 1024);
    if (!n) return "takes a number of cases from 1 to 1024, not " + value;
    // The range check keeps the value far inside int, so the cast loses nothing.
    options.jobs = static_cast<int>(*n);
    return std::nullopt;
}

std::optional<std::string> cases_per_task(SweepOptions& options, const std::string& value) {
    const auto n = whole_number(value, 1, 1000000);
    if (!n) return "takes a number from 1 to 1000000, not " + value;
    options.cases_per_task = static_cast<int>(*n);
    return std::nullopt;
}

std::optional<std::string> task(SweepOptions& options, const std::string& value) {
    // options.task takes the result even on failure, so a refused value leaves it empty; the upper
    // bound is 2^40.
    options.task = whole_number(value, 0, 1LL << 40);
    if (!options.task) return "takes a task number from 0, not " + value;
    return std::nullopt;
}

}  // namespace

// The last field ties --partition, --account, --time-limit, --cases-per-task and --task to
// --slurm; given without it, missing_need reports the first such option given.
const std::vector<SweepOptionRecord> sweep_option_records = {
    {"--jobs", "-j", "N", "cases at a time (default: one per core)", jobs, nullptr},
    {"--out", nullptr, "DIR",
     "the sweep's folder, made if need be inside a folder that exists (default: the sweep file's name, in the "
     "current folder)",
     text<&SweepOptions::out>, nullptr},
    {"--module", nullptr, "PATH", "the module, instead of the sweep file's", text<&SweepOptions::module>, nullptr},
    {"--quiet", nullptr, nullptr, "print nothing but errors", on<&SweepOptions::quiet>, nullptr},
    {"--slurm", nullptr, nullptr, "run the cases as a Slurm job array, from a folder every node sees",
     on<&SweepOptions::slurm>, nullptr},
    {"--partition", nullptr, "P", "`sbatch`'s `--partition`", text<&SweepOptions::partition>, "--slurm"},
    {"--account", nullptr, "A", "`sbatch`'s `--account`", text<&SweepOptions::account>, "--slurm"},
    {"--time-limit", nullptr, "T", "`sbatch`'s `--time`, for each task", text<&SweepOptions::time_limit>, "--slurm"},
    {"--cases-per-task", nullptr, "K", "cases each array task runs, one after another (default 1)", cases_per_task,
     "--slurm"},
    {"--task", nullptr, "N", "run the cases of array task `N` (what the job's script does)", task, "--slurm"},
    {"--help", "-h", nullptr, "show the usage, the options and the exit statuses", on<&SweepOptions::help>, nullptr},
};

ParsedSweepOptions parse_sweep_options(const std::vector<std::string>& given_arguments) {
    ParsedSweepOptions parsed;
    std::vector<std::string> arguments;
    for (const std::string& argument : given_arguments) {
        // -j8 becomes -j and 8, which parse_by_records then reads as an option and its value; -j
        // alone, -j=8 and -j-1 pass through unchanged, and anything else after -j is taken as its
        // value, so -jx fails with the jobs message.
        if (argument.size() > 2 && argument.compare(0, 2, "-j") == 0 && argument[2] != '-' && argument[2] != '=') {
            arguments.insert(arguments.end(), {"-j", argument.substr(2)});
            continue;
        }
        arguments.push_back(argument);
    }
    SweepOptions options;
    const auto needs_no_file = [](const SweepOptions& o) { return o.help; };
    if (auto problem =
            parse_command_line(sweep_option_records, arguments, options, "sweep file", needs_no_file, options.sweep_file)) {
        parsed.error = *problem;
        return parsed;
    }
    // The default folder is the sweep file's stem in the current folder: runs/heat.toml gives
    // heat.
    if (options.out.empty()) options.out = std::filesystem::u8path(options.sweep_file).stem().u8string();
    parsed.options = options;
    return parsed;
}

std::string sweep_usage_text() {
    const char* text =
        "usage: zelhost sweep [options] SWEEP.toml\n"
        "\n"
        "Runs the model of the sweep file in each of its cases, each case in a zelhost process of\n"
        "its own, and writes summary.csv, summary.json, the requirements' margins plot (with its\n"
        "gnuplot script) and report.html, a page of the whole campaign with each case's plot, into\n"
        "the sweep's folder; gnuplot draws the plots (ZELHOST_GNUPLOT, else gnuplot along PATH).\n"
        "Cases whose inputs are unchanged since their result was written are not run again. A\n"
        "case that runs longer than the sweep file's case_timeout (default 3600 s) is ended, and\n"
        "so is one whose module does not return from a call within the file's call_timeout\n"
        "(default 60 s, zelhost's --call-timeout).\n"
        "\n";
    // usage_of appends the sweep records' lines and sweep_exit_status_meanings after this head.
    return usage_of(text, option_texts(sweep_option_records), sweep_exit_status_meanings, std::size(sweep_exit_status_meanings));
}

std::string sweep_options_table() { return markdown_options_table(option_texts(sweep_option_records)); }

}  // namespace zelhost
