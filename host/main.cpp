// zelhost: the stand-in host. Loads a zelopen module the way the real thermal solver does,
// serves it a model read from a TOML file, runs the transient and reports what happened.
#include "cli/options.hpp"
#include "csv/csv.hpp"
#include "model/read_model.hpp"
#include "plot/gnuplot_script.hpp"
#include "run/module.hpp"
#include "run/progress.hpp"
#include "run/run.hpp"
#include "run/summary.hpp"
#include "service/host_services.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    return 1;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(fs::u8path(path), std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

std::string absolute(const std::string& path) { return fs::absolute(fs::u8path(path)).u8string(); }

// An output that would overwrite the model it was made from.
bool is_the_model(const std::string& output, const std::string& model) {
    std::error_code ignored;
    return fs::equivalent(fs::u8path(output), fs::u8path(model), ignored);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parse_options(arguments(argc, argv));
    if (!parsed.options) {
        std::fprintf(stderr, "zelhost: %s\n\n%s", parsed.error.c_str(), usage_text);
        return 2;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }

    for (const std::string* output : {&options.csv, &options.gnuplot})
        if (is_the_model(*output, options.model)) return fail(*output + " is the model file itself");

    const ReadResult read = read_model(options.model);
    if (!read.ok()) return fail(read.error.to_string());
    const Model& model = *read.model;

    const std::string module_path = options.module.empty() ? default_module_path() : options.module;
    const LoadResult loaded = load_module(module_path);
    if (!loaded.module) return fail(loaded.error);

    std::ofstream csv(fs::u8path(options.csv), std::ios::binary);
    if (!csv) return fail("cannot write " + options.csv);
    csv << csv_header(model);

    trace_unserved_services(options.trace_services);
    std::printf("zelhost: %s, %zu nodes, output every %s s to %s s, module %s\n", options.model.c_str(),
                model.nodes.size(), fixed(model.run.output_step, 3).c_str(), fixed(model.run.end_time, 3).c_str(),
                module_path.c_str());
    // The module writes to the same standard output; what is said first must come first.
    std::fflush(stdout);

    DataBlocks blocks = initial_blocks(model);
    RunSummary summary(model);
    Progress progress;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<RunFailure> failure =
        run_model(model, *loaded.module, blocks, [&](const State& state, std::int64_t step, std::int64_t last_step) {
        csv << csv_row(model, state);
        summary.record(state);
        progress.update(step, last_step, state.time);
    });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    progress.finish();
    csv.close();
    if (csv.fail()) return fail("writing " + options.csv + " failed");
    // The summary and the CSV cover the run up to its last good output time; the failure
    // goes last, where it is seen.

    std::fflush(stdout);
    std::fputs(summary.text().c_str(), stdout);
    const float prtflg = block_real(blocks, PRTFLG), tdmax = block_real(blocks, TDMAX);
    if (prtflg != 0.0f || tdmax != 0.0f)
        std::printf("data blocks at the end: PRTFLG %s, TDMAX %s\n", fixed(prtflg, 4).c_str(), fixed(tdmax, 4).c_str());
    std::printf("run: %s s of model time in %s s\n", fixed(summary.duration(), 1).c_str(), fixed(took.count(), 3).c_str());
    std::printf("CSV: %s\n", absolute(options.csv).c_str());

    if (failure) {
        std::fflush(stdout);
        return fail("the run failed: " + failure->message(model));
    }

    if (!options.gnuplot.empty()) {
        const std::string image = fs::u8path(absolute(options.gnuplot)).replace_extension(".svg").u8string();
        const std::string name = fs::u8path(options.model).filename().u8string();
        if (!write_file(options.gnuplot, gnuplot_script(model, name, absolute(options.csv), image)))
            return fail("cannot write " + options.gnuplot);
        std::printf("gnuplot script: %s (gnuplot draws %s from it)\n", absolute(options.gnuplot).c_str(),
                    image.c_str());
    }
    return 0;
}
