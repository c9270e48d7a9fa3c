// The cases of a sweep, each run by zelhost in a process of its own, and their results in
// the sweep's folder: cases/NAME/case.toml, written once the case has ended (whatever
// ended it), and never for a case the sweep itself broke off.
#pragma once

#include "run/progress.h"
#include "sweep/sweep_file.h"
#include "verify/verdict.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct CaseJob {
    std::size_t index;        // in the sweep's cases
    std::string fingerprint;  // of its inputs
};

class CaseRunner {
public:
    struct Paths {
        std::string program;  // zelhost
        std::string module;
        std::filesystem::path out;  // the sweep's folder
    };
    CaseRunner(const Sweep& sweep, Paths paths) : sweep_(sweep), paths_(std::move(paths)) {}

    // Makes the sweep's folders.
    bool prepare(std::string& error) const;

    std::filesystem::path case_folder(std::size_t index) const;
    // The case's result, if it has one for inputs with this fingerprint.
    std::optional<Verdict> result(std::size_t index, const std::string& fingerprint) const;
    bool has_result(std::size_t index, const std::string& fingerprint) const {
        return result(index, fingerprint).has_value();
    }

    // Runs the cases, jobs at a time, with a progress line on standard error unless quiet;
    // false when the sweep was interrupted (SIGINT, SIGTERM), its running cases ended.
    bool run(const std::vector<CaseJob>& cases, int jobs, bool quiet) const;

    const Paths& paths() const { return paths_; }

private:
    const Sweep& sweep_;
    Paths paths_;
};

// Set once SIGINT or SIGTERM reached the sweep (after run() or watch_interruptions()).
bool sweep_interrupted();
void watch_interruptions();

// Writes the file whole under a temporary name, then gives it its name: a reader never sees
// half of it, and an interruption leaves the old one.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text, std::string& error);

// A progress line of a sweep: cases done, failed and violated, and the time left.
class SweepProgress {
public:
    SweepProgress(std::size_t total, bool quiet);
    void update(std::size_t done, std::size_t failed, std::size_t violated, std::size_t running);
    void finish();

private:
    std::size_t total_;
    Progress line_;
};

}  // namespace zelhost
