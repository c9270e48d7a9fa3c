// zelhost: the stand-in host. Loads a zelopen module the way the real thermal solver does,
// serves it a model read from a TOML file, runs the transient and reports what happened.
//
// main is a pipeline: options, model (with the --set overrides), outputs, run, report,
// requirements, result. Each step either hands its result on or stops with an Outcome, and
// the exit status, the closing line and what the CSV is said to hold all follow from that
// one outcome (run/outcome.h). The run happens in a supervised process (run/supervisor.h),
// so that a module that ends the process cannot pass for a run that reached its end.
// `zelhost sweep` is an entry of its own (sweep/).
#include "cli/options.h"
#include "cli/sweep_options.h"
#include "compare/compare_csv.h"
#include "cli/input_file.h"
#include "cli/outputs.h"
#include "csv/csv.h"
#include "model/read_model.h"
#include "plot/gnuplot_script.h"
#include "replay/replay_command.h"
#include "run/guard.h"
#include "run/module.h"
#include "run/outcome.h"
#include "run/progress.h"
#include "run/run.h"
#include "run/sanitizer_run_time.h"
#include "run/summary.h"
#include "run/supervisor.h"
#include "service/host_services.h"
#include "solver/solver.h"
#include "sweep/run_sweep.h"
#include "text/format.h"
#include "verify/requirements.h"
#include "verify/step_record.h"
#include "verify/verdict.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace zelhost;

// The arguments as UTF-8 on both targets; Windows hands its programs the ANSI code page
// otherwise, which cannot hold every file name.
std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> result;
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) result.push_back(fs::path(wide[i]).u8string());
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) result.push_back(argv[i]);
#endif
    return result;
}

Outcome unusable(const std::string& message) { return {Ending::unusable, message}; }

// Every path as it stands before the module is loaded: a module may change the working folder.
std::string absolute(const std::string& path) { return fs::absolute(fs::u8path(path)).u8string(); }

// path as the gnuplot script, in folder script_folder, should name it: relative and with '/',
// so that the script draws on any machine once it stands beside its CSV.
std::string seen_from(const std::string& path, const fs::path& script_folder) {
    std::error_code failure;
    const fs::path relative = fs::relative(fs::absolute(fs::u8path(path)), script_folder, failure);
    if (failure || relative.empty()) return fs::absolute(fs::u8path(path)).generic_u8string();
    return relative.generic_u8string();
}

// What the outputs hold, for a run that ends before its time.
std::string holds(const std::string& csv_name, const std::optional<double>& last_row) {
    if (!last_row) return csv_name + " holds the header and no rows";
    return csv_name + " holds the rows up to t = " + shortest(*last_row) + " s";
}

// What the run reads: the model (with the command line's run settings), the module and
// the reference to compare with.
struct Inputs {
    Model model;
    std::vector<std::string> tables;  // the model's CSV tables
    std::string module_path;
    Module module;
    std::optional<Reference> reference;
};

std::optional<Outcome> read_inputs(const Options& options, const std::string& module_path, Inputs& inputs) {
    std::string error;
    const Tolerances tolerances{options.temperature_tolerance.value_or(options.tolerance),
                                options.load_tolerance.value_or(options.tolerance)};
    if (!options.compare.empty() && !(inputs.reference = read_reference(options.compare, tolerances, error)))
        return unusable(error);
    ReadResult read = read_model(options.model, options.overrides);
    // A --set that does not fit the model is the command line's fault.
    if (!read.ok()) return Outcome{read.error.from_override ? Ending::usage : Ending::unusable, printable(read.error.to_string())};
    inputs.model = std::move(*read.model);
    inputs.tables = std::move(read.tables);
    RunSettings& run = inputs.model.run;
    if (options.stop_time) run.end_time = *options.stop_time;
    if (options.output_interval) run.output_step = *options.output_interval;
    if (options.call_interval) run.call_interval = *options.call_interval;
    if (const auto problem = run_problem(inputs.model)) return unusable("--stop-time, --output-interval and --call-interval: " + *problem);
    inputs.module_path = module_path;
    return std::nullopt;
}

// After the outputs' paths are settled: loading runs the module's own code.
std::optional<Outcome> load(Inputs& inputs) {
    const LoadResult loaded = load_module(inputs.module_path);
    if (!loaded.module) return unusable(printable(loaded.error));
    inputs.module = *loaded.module;
    return std::nullopt;
}

// The files the run writes, checked and opened before it starts.
struct Outputs {
    bool csv_to_stdout = false;
    std::string csv_name;      // as messages name it
    // Where they are, whatever the module does to the working folder.
    std::string csv_absolute, gnuplot_absolute, image_absolute, result_absolute, steps_absolute;
    std::optional<OutputFile> csv, steps;
    std::FILE* report = stdout;  // with the CSV on standard output, the report goes to standard error
};

std::optional<Outcome> check_outputs(const Options& options, const Inputs& inputs, Outputs& outputs) {
    outputs.csv_to_stdout = options.csv == "-";
    std::vector<NamedFile> written = {{options.csv, "--csv"}};
    if (!options.gnuplot.empty()) {
        written.push_back({options.gnuplot, "--gnuplot"});
        written.push_back({image_path(options), "the image of the gnuplot script"});
    }
    std::vector<NamedFile> read = {
        {options.model, "the model"}, {inputs.module_path, "the module"}, {program_path(), "zelhost itself"}};
    for (const std::string& table : inputs.tables) read.push_back({table, "the model's table " + printable(table)});
    if (!options.result.empty()) written.push_back({options.result, "--result"});
    if (!options.steps.empty()) written.push_back({options.steps, "--steps"});
    if (inputs.reference) read.push_back({options.compare, "the reference of --compare"});
    if (const auto problem = output_problem(read, written)) return unusable(*problem);
    if (!options.gnuplot.empty() && outputs.csv_to_stdout)
        return unusable("--gnuplot needs the CSV in a file, not on standard output");
    if (inputs.reference && outputs.csv_to_stdout)
        return unusable("--compare needs the CSV in a file, not on standard output");
    outputs.csv_name = outputs.csv_to_stdout ? "the CSV on standard output" : printable(options.csv);
    outputs.csv_absolute = outputs.csv_to_stdout ? "-" : absolute(options.csv);
    outputs.report = outputs.csv_to_stdout ? stderr : stdout;
    if (!options.gnuplot.empty()) {
        outputs.gnuplot_absolute = absolute(options.gnuplot);
        outputs.image_absolute = absolute(image_path(options));
    }
    if (!options.result.empty()) outputs.result_absolute = absolute(options.result);
    if (!options.steps.empty()) outputs.steps_absolute = absolute(options.steps);
    return std::nullopt;
}

std::optional<Outcome> open_outputs(const Options& options, const Inputs& inputs, Outputs& outputs) {
    // The script names only the model's data, so it is written before the run: a folder it
    // cannot go to is found before hours of work, not after.
    std::string error;
    if (!options.gnuplot.empty()) {
        const fs::path folder = fs::u8path(outputs.gnuplot_absolute).parent_path();
        const std::string script = gnuplot_script(inputs.model, options.model, seen_from(outputs.csv_absolute, folder),
                                                  seen_from(outputs.image_absolute, folder), options.image_format);
        if (!write_whole_file(outputs.gnuplot_absolute, script, error)) return unusable(error);
    }
    std::optional<OutputFile> csv = OutputFile::open(outputs.csv_to_stdout ? "-" : outputs.csv_absolute, error);
    if (!csv) return unusable(error);
    outputs.csv.emplace(std::move(*csv));
    if (!outputs.csv->write(csv_header(inputs.model), error))
        return unusable("writing " + outputs.csv_name + " failed: " + error);
    note_outputs(holds(outputs.csv_name, std::nullopt));
    if (!outputs.steps_absolute.empty()) {
        std::optional<OutputFile> steps = OutputFile::open(outputs.steps_absolute, error);
        if (!steps) return unusable(error);
        outputs.steps.emplace(std::move(*steps));
        if (!outputs.steps->write(StepRecord(inputs.model).header(), error))
            return unusable("writing " + printable(options.steps) + " failed: " + error);
    }
    return std::nullopt;
}

Outcome report_check(const Options& options, const Inputs& inputs) {
    if (!options.quiet)
        std::printf("zelhost: %s and %s can run: %zu nodes, %lld output steps to %s s\n",
                    printable(options.model).c_str(), printable(inputs.module_path).c_str(),
                    inputs.model.nodes.size(), static_cast<long long>(output_step_count(inputs.model.run)),
                    shortest(inputs.model.run.end_time).c_str());
    return {};
}

struct WriteFailure {
    std::string message;
};

struct RunResult {
    std::optional<RunFailure> failure;
    std::optional<std::string> write_failure;
    DataBlocks blocks;
    RunSummary summary;
    RequirementChecks requirements;
    std::vector<Check> checks;  // the requirements' at the end
    double took = 0.0;          // s of wall time
};

RunResult run(const Options& options, const Inputs& inputs, Outputs& outputs) {
    const Model& model = inputs.model;
    guard_module_calls(options.call_timeout);
    trace_unserved_services(options.trace_services);
    if (!options.quiet) {
        std::fprintf(outputs.report, "zelhost: %s, %zu nodes, output every %s s to %s s, module %s\n",
                     printable(options.model).c_str(), model.nodes.size(), shortest(model.run.output_step).c_str(),
                     shortest(model.run.end_time).c_str(), printable(inputs.module_path).c_str());
        // The module writes to the same standard output; what is said first must come first.
        std::fflush(outputs.report);
    }
    RunResult result{std::nullopt, std::nullopt, initial_blocks(model), RunSummary(model), RequirementChecks(model), {}, 0.0};
    Progress progress(options.quiet, "zelhost");
    StepRecord record(model);
    const auto keep = [&](const std::string& lines) {
        std::string why;
        if (outputs.steps && !outputs.steps->write(lines, why))
            throw WriteFailure{"writing " + printable(options.steps) + " failed: " + why};
    };
    const auto started = std::chrono::steady_clock::now();
    try {
        result.failure = run_model(model, inputs.module, result.blocks,
                                   [&](const State& state, std::int64_t step, std::int64_t last) {
                                       std::string why;
                                       if (!outputs.csv->write(csv_row(model, state), why))
                                           throw WriteFailure{"writing " + outputs.csv_name + " failed at t = " +
                                                              shortest(state.time) + " s: " + why};
                                       note_outputs(holds(outputs.csv_name, state.time));
                                       result.summary.record(state);
                                       if (step > 0 && progress.due())
                                           progress.show("step " + std::to_string(step) + " of " +
                                                             std::to_string(last) + ", t = " +
                                                             fixed(state.time, 1) + " s",
                                                         static_cast<double>(step), static_cast<double>(last));
                                   },
                                   [&](const State& state) {
                                       result.summary.call(state);
                                       result.requirements.call(state);
                                       if (outputs.steps) keep(record.call(state));
                                   },
                                   [&](double t0, const std::vector<double>& start, double t1,
                                       const std::vector<double>& end) {
                                       result.summary.hold_until(t1);
                                       result.requirements.step(t0, start, t1, end);
                                       if (outputs.steps) keep(record.step(t0, start, t1, end));
                                   },
                                   result.requirements.judges_rates()
                                       ? RateObserver([&](double t0, const std::vector<double>& start, double t1,
                                                          const std::vector<double>& end) {
                                             result.requirements.rates(t0, start, t1, end);
                                         })
                                       : RateObserver());
    } catch (const WriteFailure& failure) {
        result.write_failure = failure.message;
    }
    result.took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.checks = result.requirements.results();
    progress.finish();
    std::string error;
    if (!result.write_failure && !outputs.csv->close(error))
        result.write_failure = "writing " + outputs.csv_name + " failed: " + error;
    if (!result.write_failure && outputs.steps && !outputs.steps->close(error))
        result.write_failure = "writing " + printable(options.steps) + " failed: " + error;
    return result;
}

void print_report(const Options& options, const Inputs& inputs, const Outputs& outputs, const RunResult& result) {
    const Model& model = inputs.model;
    std::FILE* report = outputs.report;
    std::fflush(stdout);
    std::fputs(result.summary.text().c_str(), report);
    std::fputs(result.summary.energy_text().c_str(), report);
    std::fputs(requirements_text(model, result.checks).c_str(), report);
    const float prtflg = block_real(result.blocks, PRTFLG), tdmax = block_real(result.blocks, TDMAX);
    if (prtflg != 0.0f || tdmax != 0.0f)
        std::fprintf(report, "data blocks at the end: PRTFLG %s, TDMAX %s\n", fixed(prtflg, 4).c_str(),
                     fixed(tdmax, 4).c_str());
    std::fprintf(report, "run: %s s of model time in %s s\n", fixed(result.summary.duration(), 1).c_str(),
                 fixed(result.took, 3).c_str());
    // Named as the user named them: under Wine an absolute path would read Z:\...
    if (!outputs.csv_to_stdout) std::fprintf(report, "CSV: %s\n", printable(options.csv).c_str());
    if (!model.run.csv_temperatures_chosen && model.run.csv_temperatures.size() < model.nodes.size())
        std::fprintf(report,
                     "CSV: the temperatures of %zu of the %zu nodes, the controls' groups first; [run] "
                     "csv_temperatures names others\n",
                     model.run.csv_temperatures.size(), model.nodes.size());
    if (!options.gnuplot.empty()) {
        std::fprintf(report, "gnuplot script: %s (gnuplot draws %s from it)\n",
                     printable(options.gnuplot).c_str(), printable(image_path(options)).c_str());
        const std::string note = plot_choice_note(model);
        if (!note.empty()) std::fprintf(report, "gnuplot script: %s\n", note.c_str());
    }
}

// The summary and the CSV cover the run up to its last good output time; the outcome's
// line goes last, where it is seen.
Outcome report(const Options& options, const Inputs& inputs, const Outputs& outputs, const RunResult& result) {
    if (result.write_failure) return unusable(*result.write_failure);
    // Compared once the CSV is complete; the report is still printed when they differ.
    std::string verdict;
    const bool differs =
        inputs.reference && !result.failure && !compare_with_reference(*inputs.reference, outputs.csv_absolute, verdict);
    if (!options.quiet) {
        print_report(options, inputs, outputs, result);
        if (inputs.reference && !result.failure && !differs) std::fprintf(outputs.report, "%s\n", verdict.c_str());
        if (!result.failure) {
            std::fflush(outputs.report);
            std::fputs(result.summary.unanswered_text(inputs.module_path).c_str(), stderr);
        }
    }
    if (result.failure) return {Ending::failed, printable(result.failure->message(inputs.model))};
    if (differs) return {Ending::differs, verdict};
    return {};
}

// A run that ended well is judged by its requirements: a violated one is its ending.
Outcome judge(const Inputs& inputs, const RunResult& result, Outcome reported) {
    if (reported.ending != Ending::done) return reported;
    const Verdict verdict = verdict_of(inputs.model, result.checks, true);
    if (verdict.status != RunStatus::violated) return reported;
    std::string violated;
    for (const CheckRecord& check : verdict.checks)
        if (!check.met) violated += (violated.empty() ? "" : ", ") + check.label;
    return {Ending::violated, printable(violated)};
}

// With --result, the run's result and requirements as a file, whatever its ending.
Outcome write_result(const Inputs& inputs, const Outputs& outputs, const RunResult& result, Outcome outcome) {
    if (outputs.result_absolute.empty()) return outcome;
    Verdict verdict = verdict_of(inputs.model, result.checks, !result.failure && !result.write_failure);
    verdict.exit_status = exit_status(outcome.ending);
    if (verdict.status == RunStatus::failed) verdict.cause = outcome.detail;
    std::string error;
    if (!write_whole_file(outputs.result_absolute, verdict_text(verdict), error)) return unusable(error);
    return outcome;
}

Outcome show_help_or_version(const Options& options) {
    if (options.help) std::fputs(usage_text().c_str(), stdout);
    else std::fputs("zelhost " ZELHOST_VERSION "\n", stdout);
    return {};
}

Outcome run_steps(const Options& options, const std::string& module_path) {
    Inputs inputs;
    if (auto stop = read_inputs(options, module_path, inputs)) return *stop;
    Outputs outputs;
    if (auto stop = check_outputs(options, inputs, outputs)) return *stop;
    if (auto stop = load(inputs)) return *stop;
    if (options.check) return report_check(options, inputs);
    if (auto stop = open_outputs(options, inputs, outputs)) return *stop;
    const RunResult result = run(options, inputs, outputs);
    const Outcome outcome = judge(inputs, result, report(options, inputs, outputs, result));
    return write_result(inputs, outputs, result, outcome);
}

// zelhost sweep: its own options, and the sweep's own messages.
int sweep_command(const std::vector<std::string>& arguments) {
    const ParsedSweepOptions parsed = parse_sweep_options(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "zelhost sweep: %s\nTry 'zelhost sweep --help' for more information.\n",
                     printable(parsed.error).c_str());
        return exit_status(Ending::usage);
    }
    if (parsed.options->help) {
        std::fputs(sweep_usage_text().c_str(), stdout);
        return conclude({});
    }
    return exit_status(run_sweep(*parsed.options));
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_standard_streams();
    const std::vector<std::string> given = arguments(argc, argv);
    if (!given.empty() && given[0] == "sweep") return sweep_command({given.begin() + 1, given.end()});
    if (!given.empty() && given[0] == "replay") return replay_command({given.begin() + 1, given.end()});
    const ParsedOptions parsed = parse_options(given);
    if (!parsed.options) return conclude({Ending::usage, printable(parsed.error)});
    const Options& options = *parsed.options;
    if (options.help || options.version) return conclude(show_help_or_version(options));
    const std::string module_path = options.module.empty() ? default_module_path() : options.module;
    // Before its dependencies are read: a device or a FIFO would be read without end.
    if (const auto problem = regular_file_problem(module_path, "the module")) return conclude({Ending::unusable, *problem});
    restart_with_sanitizer_run_time(module_path, argv);
    supervise_run();
    return conclude(run_steps(options, module_path));
}
