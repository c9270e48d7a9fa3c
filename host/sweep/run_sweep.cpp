#include "sweep/run_sweep.h"

#include "model/read_model.h"
#include "run/module.h"
#include "sweep/case_runner.h"
#include "sweep/draw_with_gnuplot.h"
#include "sweep/folder_lock.h"
#include "sweep/report_html.h"
#include "sweep/slurm.h"
#include "sweep/summary_files.h"
#include "text/format.h"
#include "verify/requirements.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace zelhost {

namespace {

namespace fs = std::filesystem;

Ending fail(const std::string& message) {
    std::fprintf(stderr, "zelhost sweep: %s\n", printable(message).c_str());
    return Ending::unusable;
}

bool read_whole(const std::string& path, std::string& text) {
    std::ifstream file(fs::u8path(path), std::ios::binary | std::ios::ate);
    if (!file) return false;
    text.resize(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    return static_cast<bool>(file.read(text.data(), static_cast<std::streamsize>(text.size())));
}

// FNV-1a: a fingerprint to tell whether a case's inputs changed, not a guard against anyone.
struct Fingerprint {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    void add(const std::string& bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        add_separator();
    }
    void add_separator() { hash = (hash ^ 0xff) * 0x100000001b3ull; }
    // A whole file, a piece at a time: zelhost itself is tens of MB with its debug information.
    bool add_file(const std::string& path) {
        std::ifstream file(fs::u8path(path), std::ios::binary);
        if (!file) return false;
        char piece[1 << 16];
        while (file.read(piece, sizeof piece) || file.gcount() > 0)
            for (std::streamsize i = 0; i < file.gcount(); ++i)
                hash = (hash ^ static_cast<unsigned char>(piece[i])) * 0x100000001b3ull;
        add_separator();
        return file.eof();
    }
    std::string text() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
        return out;
    }
};

}  // namespace

Ending run_sweep(const SweepOptions& options) {
    const SweepRead read = read_sweep(options.sweep_file);
    if (!read.sweep) return fail(read.error);
    const Sweep& sweep = *read.sweep;
    const std::string module = !options.module.empty() ? options.module
                               : !sweep.module.empty() ? sweep.module
                                                       : default_module_path();
    std::string model_text;
    if (!read_whole(sweep.model, model_text)) return fail("cannot read the model " + sweep.model);

    // A value set under two names by two dimensions would be set twice in their cases, and
    // which one holds would depend on the order: a value belongs to one dimension.
    for (const auto& [first, second] : keys_of_one_value(model_text, sweep.keys))
        if (sweep.key_dimensions[first] != sweep.key_dimensions[second])
            return fail(options.sweep_file + ": " + sweep.keys[first] + " (set by " + sweep.key_dimensions[first] +
                        ") and " + sweep.keys[second] + " (set by " + sweep.key_dimensions[second] +
                        ") are one value of the model; a value belongs to one dimension");

    // The model, and every case to run with its overrides, is read here first: a key or a
    // value that does not fit stops the sweep before any case runs. The requirements give
    // the summary's columns: the model's, then any a case's overrides add.
    const ReadResult base = parse_model(model_text, sweep.model);
    if (!base.ok()) return fail(base.error.to_string());

    // Everything a case reads: a result is kept only for inputs that are the same bytes.
    Fingerprint common;
    common.add(model_text);
    for (const std::string& table : base.tables)
        if (!common.add_file(table)) return fail("cannot read the model's table " + table);
    if (!common.add_file(module)) return fail("cannot read the module " + module);
    if (!common.add_file(program_path())) return fail("cannot read zelhost itself, " + program_path());
    common.add(sweep.call_timeout ? shortest(*sweep.call_timeout) : "");
    common.add(sweep.case_timeout ? shortest(*sweep.case_timeout) : "");
    common.add(sweep.case_csv ? "csv" : "");
    std::vector<std::string> fingerprints;
    for (const SweepCase& c : sweep.cases) {
        Fingerprint f = common;
        for (const Override& o : c.set) f.add(o.text());
        fingerprints.push_back(f.text());
    }

    CaseRunner runner(sweep, CaseRunner::Paths{program_path(), module, fs::u8path(options.out)});
    std::vector<std::optional<Verdict>> results(sweep.cases.size());
    for (std::size_t i = 0; i < sweep.cases.size() && !options.task; ++i) results[i] = runner.result(i, fingerprints[i]);

    SummaryColumns columns{sweep.keys, {}};
    const auto add_columns = [&](const Model& model) {
        for (const Check& check : RequirementChecks(model).results()) columns.add_check(check.label(), check.quantity);
    };
    add_columns(*base.model);
    for (std::size_t i = 0; i < sweep.cases.size() && !options.task; ++i) {
        if (results[i]) {
            // The same zelhost wrote it (a case's fingerprint holds the program): its quantity is known.
            for (const CheckRecord& check : results[i]->checks) {
                const QuantityFacts* f = facts_named(check.quantity);
                columns.add_check(check.label, f ? f->quantity : Quantity::temperature);
            }
            continue;
        }
        const ReadResult model = parse_model(model_text, sweep.model, sweep.cases[i].set);
        if (!model.ok())
            return fail(options.sweep_file + ": case '" + sweep.cases[i].name + "': " + model.error.to_string());
        add_columns(*model.model);
    }

    std::string error;
    if (!runner.prepare(error)) return fail(error);
    // An array task works in the folder the submitting sweep holds for it.
    std::unique_ptr<FolderLock> held;
    if (!options.task && !(held = FolderLock::take(fs::u8path(options.out), error))) return fail(error);

    if (options.task) {
        // A Slurm array task: its share of the cases the submitting zelhost left pending.
        std::vector<std::size_t> mine;
        if (!task_cases(options.out, *options.task, options.cases_per_task, sweep, mine, error)) return fail(error);
        std::vector<CaseJob> jobs;
        for (std::size_t i : mine) jobs.push_back({i, fingerprints[i]});
        runner.run(jobs, 1, true);
        return Ending::done;
    }

    // Read again now that the folder is held: another sweep may have written there since.
    std::vector<CaseJob> pending;
    for (std::size_t i = 0; i < sweep.cases.size(); ++i)
        if (!results[i] && !(results[i] = runner.result(i, fingerprints[i]))) pending.push_back({i, fingerprints[i]});
    const std::size_t earlier = sweep.cases.size() - pending.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Never more at a time than there are cases to run.
    const int jobs = static_cast<int>(std::min<std::size_t>(
        options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : cores, std::max<std::size_t>(1, pending.size())));
    if (!options.quiet) {
        std::printf("zelhost sweep: %s, %zu cases", printable(options.sweep_file).c_str(), sweep.cases.size());
        if (earlier > 0) std::printf(" (%zu done before, not run again)", earlier);
        if (options.slurm)
            std::printf(", as a Slurm job array");
        else if (!pending.empty())
            std::printf(", %d at a time", jobs);
        // As a single run's first line does: a sweep run through zelhost's own module by
        // mistake shows it at once.
        std::printf(", module %s%s\n", printable(module).c_str(),
                    options.module.empty() && sweep.module.empty() ? " (the one beside zelhost: the sweep file names none)"
                                                                   : "");
        std::fflush(stdout);
    }

    std::vector<std::string> missing(sweep.cases.size());
    bool interrupted = false;
    if (options.slurm) {
        SlurmOptions slurm{options.partition, options.account, options.time_limit, options.cases_per_task,
                           options.sweep_file, options.module};
        if (!run_on_slurm(runner, sweep, pending, slurm, options.quiet, missing, interrupted, error)) return fail(error);
    } else {
        interrupted = !runner.run(pending, jobs, options.quiet);
    }
    if (interrupted) {
        std::fprintf(stderr,
                     "zelhost sweep: interrupted; the cases that finished keep their results in %s, and the same "
                     "command goes on from there\n",
                     printable(options.out).c_str());
        return Ending::interrupted;
    }

    std::vector<CaseOutcome> outcomes;
    std::size_t counts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < sweep.cases.size(); ++i) {
        if (!results[i]) results[i] = runner.result(i, fingerprints[i]);
        CaseOutcome outcome{&sweep.cases[i], results[i], missing[i]};
        if (!outcome.result && outcome.missing_cause.empty()) outcome.missing_cause = "no result";
        ++counts[outcome.result ? static_cast<int>(outcome.result->status) : static_cast<int>(RunStatus::failed)];
        outcomes.push_back(std::move(outcome));
    }
    const fs::path out = fs::u8path(options.out);
    const struct {
        const char* name;
        std::string text;
    } files[] = {{"summary.csv", summary_csv(columns, outcomes)},
                 {"summary.json", summary_json(columns, outcomes)},
                 {"margins.dat", margins_data(columns, outcomes)},
                 {"margins.gp", margins_script(columns, outcomes)}};
    for (const auto& file : files)
        if (!write_file_atomically(out / file.name, file.text, error)) return fail(error);
    // The report holds its images: gnuplot draws the margins now, and drew each case's plot
    // when the case ended.
    ReportImages images;
    if (draw_with_gnuplot(out / "margins.gp", images.missing)) read_whole((out / "margins.svg").u8string(), images.margins);
    for (std::size_t i = 0; i < sweep.cases.size(); ++i) {
        images.cases.emplace_back();
        read_whole((runner.case_folder(i) / (sweep.cases[i].name + ".svg")).u8string(), images.cases.back());
    }
    if (!write_file_atomically(out / "report.html", report_html(options.sweep_file, columns, outcomes, images), error))
        return fail(error);
    if (!images.missing.empty()) std::fprintf(stderr, "zelhost sweep: %s\n", printable(images.missing).c_str());

    const std::size_t met = counts[0], violated = counts[1], failed = counts[2];
    if (!options.quiet) {
        std::printf("%zu cases: %zu met their requirements, %zu violated one, %zu failed\n", sweep.cases.size(), met,
                    violated, failed);
        for (const CaseOutcome& c : outcomes) {
            if (c.result && c.result->status == RunStatus::met) continue;
            std::string line = "  " + c.sweep_case->name + ": ";
            if (!c.result) {
                line += "failed: " + c.missing_cause;
            } else if (c.result->status == RunStatus::failed) {
                line += "failed: " + c.result->cause;
            } else {
                line += "violated";
                for (const CheckRecord& check : c.result->checks)
                    if (!check.met) line += " " + check.label + " (margin " + check.margin + ")";
            }
            std::printf("%s\n", printable(line).c_str());
        }
        std::printf("summary: %s\n", printable((out / "summary.csv").u8string()).c_str());
        std::printf("plot: %s (gnuplot %s draws it)\n", printable((out / "margins.svg").u8string()).c_str(),
                    printable((out / "margins.gp").u8string()).c_str());
        std::printf("report: %s\n", printable((out / "report.html").u8string()).c_str());
    }
    if (std::fflush(stdout) != 0) return fail("writing standard output failed");
    return failed > 0 ? Ending::failed : violated > 0 ? Ending::violated : Ending::done;
}

}  // namespace zelhost
