// zelhost: the stand-in host. Loads a zelopen module the way the real thermal solver does,
// serves it a model read from a TOML file, runs the transient and reports what happened.
//
// Nothing it writes may destroy an input or another output, and no failure may pass for
// success: every output is checked before the run starts, rows reach the CSV as the run
// goes, and a crash, an exit or a hang of the module is reported with what the CSV holds.
#include "cli/options.h"
#include "compare/compare_csv.h"
#include "cli/input_file.h"
#include "cli/outputs.h"
#include "csv/csv.h"
#include "model/read_model.h"
#include "plot/gnuplot_script.h"
#include "run/guard.h"
#include "run/module.h"
#include "run/progress.h"
#include "run/run.h"
#include "run/sanitizer_run_time.h"
#include "run/summary.h"
#include "service/host_services.h"
#include "solver/solver.h"
#include "sweep/run_sweep.h"
#include "text/format.h"
#include "verify/requirements.h"
#include "verify/verdict.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

int fail(const std::string& message) {
    std::fprintf(stderr, "zelhost: %s\n", message.c_str());
    return exit_failed;
}

// What was said on standard output must have arrived; a full disk or a closed pipe is a failure.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "zelhost: writing standard output failed: %s\n",
                     std::strerror(error != 0 ? error : EIO));
        return exit_failed;
    }
    return status;
}

// path as the gnuplot script, in folder script_folder, should name it: relative and with '/',
// so that the script draws on any machine once it stands beside its CSV.
std::string seen_from(const std::string& path, const fs::path& script_folder) {
    std::error_code failure;
    const fs::path relative = fs::relative(fs::absolute(fs::u8path(path)), script_folder, failure);
    if (failure || relative.empty()) return fs::absolute(fs::u8path(path)).generic_u8string();
    return relative.generic_u8string();
}

struct WriteFailure {
    std::string message;
};

// What the outputs hold, for a run that ends before its time.
std::string holds(const std::string& csv_name, const std::optional<double>& last_row) {
    if (!last_row) return csv_name + " holds the header and no rows";
    return csv_name + " holds the rows up to t = " + fixed(*last_row, 3) + " s";
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_standard_streams();
    const std::vector<std::string> all_arguments = arguments(argc, argv);
    if (!all_arguments.empty() && all_arguments[0] == "sweep") {
        const ParsedSweepOptions sweep = parse_sweep_options({all_arguments.begin() + 1, all_arguments.end()});
        if (!sweep.options) {
            std::fprintf(stderr, "zelhost sweep: %s\n\n%s", printable(sweep.error).c_str(), sweep_usage_text);
            return exit_usage;
        }
        return run_sweep(*sweep.options);
    }
    const ParsedOptions parsed = parse_options(all_arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "zelhost: %s\n\n%s", printable(parsed.error).c_str(), usage_text);
        return exit_usage;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::fputs(usage_text, stdout);
        return finish(exit_done);
    }
    if (options.version) {
        std::fputs("zelhost " ZELHOST_VERSION "\n", stdout);
        return finish(exit_done);
    }

    std::optional<Reference> reference;
    std::string reference_error;
    const Tolerances tolerances{options.temperature_tolerance.value_or(options.tolerance),
                                options.load_tolerance.value_or(options.tolerance)};
    if (!options.compare.empty() && !(reference = read_reference(options.compare, tolerances, reference_error)))
        return fail(reference_error);

    ReadResult read = read_model(options.model, options.overrides);
    if (!read.ok()) {
        fail(printable(read.error.to_string()));
        return read.error.from_override ? exit_usage : exit_failed;
    }
    Model& model = *read.model;
    if (options.stop_time) model.run.end_time = *options.stop_time;
    if (options.output_interval) model.run.output_step = *options.output_interval;
    if (const auto problem = run_problem(model)) return fail("--stop-time and --output-interval: " + *problem);

    const std::string module_path = options.module.empty() ? default_module_path() : options.module;
    if (const auto problem = regular_file_problem(module_path, "the module")) return fail(*problem);
    restart_with_sanitizer_run_time(module_path, argv);
    const LoadResult loaded = load_module(module_path);
    if (!loaded.module) return fail(printable(loaded.error));

    const bool csv_to_stdout = options.csv == "-";
    std::vector<NamedFile> outputs = {{options.csv, "--csv"}};
    if (!options.gnuplot.empty()) {
        outputs.push_back({options.gnuplot, "--gnuplot"});
        outputs.push_back({image_path(options), "the image of the gnuplot script"});
    }
    std::vector<NamedFile> inputs = {
        {options.model, "the model"}, {module_path, "the module"}, {program_path(), "zelhost itself"}};
    if (reference) inputs.push_back({options.compare, "the reference of --compare"});
    if (const auto problem = output_problem(inputs, outputs)) return fail(*problem);
    if (!options.gnuplot.empty() && csv_to_stdout)
        return fail("--gnuplot needs the CSV in a file, not on standard output");
    if (reference && csv_to_stdout) return fail("--compare needs the CSV in a file, not on standard output");

    const std::int64_t last_step = output_step_count(model.run);
    if (options.check) {
        if (!options.quiet)
            std::printf("zelhost: %s and %s can run: %zu nodes, %lld output steps to %s s\n",
                        printable(options.model).c_str(), printable(module_path).c_str(), model.nodes.size(),
                        static_cast<long long>(last_step), fixed(model.run.end_time, 3).c_str());
        return finish(exit_done);
    }

    // The script names only the model's data, so it is written before the run: a folder it
    // cannot go to is found before hours of work, not after.
    std::string error;
    if (!options.gnuplot.empty()) {
        const fs::path folder = fs::absolute(fs::u8path(options.gnuplot)).parent_path();
        const std::string script = gnuplot_script(model, options.model,
                                                  seen_from(options.csv, folder),
                                                  seen_from(image_path(options), folder), options.image_format);
        if (!write_whole_file(options.gnuplot, script, error)) return fail(error);
    }
    std::optional<OutputFile> csv = OutputFile::open(options.csv, error);
    if (!csv) return fail(error);
    // With the CSV on standard output, the report goes to standard error.
    std::FILE* report = csv_to_stdout ? stderr : stdout;
    const std::string csv_name = csv_to_stdout ? "the CSV on standard output" : printable(options.csv);
    if (!csv->write(csv_header(model), error)) return fail("writing " + csv_name + " failed: " + error);

    guard_module_calls(options.call_timeout);
    guard_note(holds(csv_name, std::nullopt));
    trace_unserved_services(options.trace_services);
    if (!options.quiet) {
        std::fprintf(report, "zelhost: %s, %zu nodes, output every %s s to %s s, module %s\n",
                     printable(options.model).c_str(), model.nodes.size(), fixed(model.run.output_step, 3).c_str(),
                     fixed(model.run.end_time, 3).c_str(), printable(module_path).c_str());
        // The module writes to the same standard output; what is said first must come first.
        std::fflush(report);
    }

    DataBlocks blocks = initial_blocks(model);
    RunSummary summary(model);
    RequirementChecks requirements(model);
    Progress progress(options.quiet);
    const auto started = std::chrono::steady_clock::now();
    std::optional<RunFailure> failure;
    try {
        failure = run_model(model, *loaded.module, blocks, [&](const State& state, std::int64_t step, std::int64_t last) {
            std::string why;
            if (!csv->write(csv_row(model, state), why))
                throw WriteFailure{"writing " + csv_name + " failed at t = " + fixed(state.time, 3) + " s: " + why};
            guard_note(holds(csv_name, state.time));
            summary.record(state);
            requirements.record(state);
            progress.update(step, last, state.time);
        });
    } catch (const WriteFailure& write_failure) {
        progress.finish();
        return fail(write_failure.message);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    progress.finish();
    if (!csv->close(error)) return fail("writing " + csv_name + " failed: " + error);
    // The summary and the CSV cover the run up to its last good output time; the failure
    // goes last, where it is seen.
    const std::vector<Check> checks = requirements.results();
    Verdict result = verdict_of(model, checks, !failure);
    const bool violated = result.status == RunStatus::violated;
    if (!options.result.empty()) {
        result.exit_status = failure ? exit_failed : violated ? exit_violated : exit_done;
        if (!write_whole_file(options.result, verdict_text(result), error)) return fail(error);
    }
    const auto finish_run = [&] {
        if (!failure) {
            if (!violated) return finish(exit_done);
            finish(exit_done);
            return exit_violated;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        finish(exit_done);
        return fail("the run failed: " + printable(failure->message(model)));
    };

    // Compared once the CSV is complete; the report is still printed when they differ.
    std::string verdict;
    const bool differs = reference && !failure && !compare_with_reference(*reference, options.csv, verdict);
    const auto finish_compared = [&] {
        if (!differs) {
            if (reference && !failure && !options.quiet) std::fprintf(report, "%s\n", verdict.c_str());
            return finish_run();
        }
        finish(exit_done);
        return fail(verdict);
    };

    if (options.quiet) return finish_compared();
    std::fflush(stdout);
    std::fputs(summary.text().c_str(), report);
    std::fputs(summary.energy_text().c_str(), report);
    std::fputs(requirements_text(model, checks).c_str(), report);
    const float prtflg = block_real(blocks, PRTFLG), tdmax = block_real(blocks, TDMAX);
    if (prtflg != 0.0f || tdmax != 0.0f)
        std::fprintf(report, "data blocks at the end: PRTFLG %s, TDMAX %s\n", fixed(prtflg, 4).c_str(),
                     fixed(tdmax, 4).c_str());
    std::fprintf(report, "run: %s s of model time in %s s\n", fixed(summary.duration(), 1).c_str(),
                 fixed(took.count(), 3).c_str());
    // Named as the user named them: under Wine an absolute path would read Z:\...
    if (!csv_to_stdout) std::fprintf(report, "CSV: %s\n", printable(options.csv).c_str());
    if (!model.run.csv_temperatures_chosen && model.run.csv_temperatures.size() < model.nodes.size())
        std::fprintf(report,
                     "CSV: the temperatures of %zu of the %zu nodes, the controls' groups first; [run] "
                     "csv_temperatures names others\n",
                     model.run.csv_temperatures.size(), model.nodes.size());
    if (!options.gnuplot.empty()) {
        std::fprintf(report, "gnuplot script: %s (gnuplot draws %s from it)\n",
                     printable(options.gnuplot).c_str(), printable(image_path(options)).c_str());
        if (model.run.csv_temperatures.size() > plotted_curves_max || model.run.csv_loads.size() > plotted_curves_max)
            std::fprintf(report, "gnuplot script: draws the first %zu temperatures and loads of the CSV\n",
                         plotted_curves_max);
    }
    return finish_compared();
}
