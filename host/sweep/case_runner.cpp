/*
 * Runs a sweep's cases as separate zelhost processes, up to a set number at once, and records each
 * case's verdict as case.toml in its own folder. run() drives a polling loop: start launches a
 * case in its folder with errors.txt as standard error; the loop kills cases past case_timeout and
 * polls each one; finish turns the process's end and any result.toml into a Verdict and writes it
 * atomically. SIGINT or SIGTERM only sets a flag, which the loop checks on each pass. result()
 * reads a stored verdict back only when its fingerprint matches.
 */
#include "sweep/case_runner.h"

#include "run/outcome.h"
#include "sweep/process.h"
#include "text/format.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>


namespace zelhost {

namespace {

namespace fs = std::filesystem;

// The number of the last signal caught, zero while none has come; volatile sig_atomic_t is the
// type a handler may write and the loop may then read.
volatile std::sig_atomic_t interrupted_by = 0;

// Only stores the number, which is about all a signal handler may do; run() checks it on each pass
// of its loop.
extern "C" void note_interruption(int signal) { interrupted_by = signal; }

// The case runs in its own folder, so the module and model paths are made absolute first to stay
// reachable from there.
std::string absolute(const std::string& path) { return fs::absolute(fs::u8path(path)).u8string(); }

// A steady clock, so a change of the wall clock moves no timeout; only differences of these values
// are used.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What zelhost said last on standard error: the cause of a failed run.
std::string last_line(const fs::path& errors) {
    std::string text = read_text(errors);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Trailing line ends are dropped first, so the last line is never the empty one after them:
    // "a\nzelhost: bad input\n" gives "bad input" once the prefix goes.
    text = text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    const std::string prefix = "zelhost: ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    // At most 2000 characters of it, then "...", so one runaway line cannot swell case.toml.
    return text.size() > 2000 ? text.substr(0, 2000) + "..." : text;
}

// errors.txt is what the case's zelhost said, whole lines; when the sweep itself ended the
// case, or zelhost said nothing of its end, the sweep's word closes it. Every process of the
// case has ended by then (Command::own_group): nothing is written after it.
void close_errors(const fs::path& errors, const std::string& sweeps_word) {
    const std::string text = read_text(errors);
    std::string tail;
    // An unfinished last line gets its line end, so the sweep's word, or zelhost's next reader,
    // starts on a line of its own.
    if (!text.empty() && text.back() != '\n') tail = "\n";
    if (!sweeps_word.empty()) tail += "zelhost sweep: " + sweeps_word + "\n";
    // A file that already ends in a line end, with no word from the sweep, is left untouched.
    if (tail.empty()) return;
    std::ofstream out(errors, std::ios::binary | std::ios::app);
    out << tail;
}

// One case in flight: started is in now_seconds() terms, and timed_out records that the sweep
// killed it for time, so it is killed only once and its cause is the timeout.
struct Running {
    CaseJob job;
    std::unique_ptr<Process> process;
    double started = 0.0;
    bool timed_out = false;
};

}  // namespace

bool sweep_interrupted() { return interrupted_by != 0; }

void watch_interruptions() {
    std::signal(SIGINT, note_interruption);
    std::signal(SIGTERM, note_interruption);
}

// The temporary is the path plus ".partial", e.g. case.toml.partial, in the same folder, so the
// rename stays within one file system.
bool write_file_atomically(const fs::path& path, const std::string& text, std::string& error) {
    fs::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.flush();
        // The flush comes first, so a failed write shows in the stream's state before the file is
        // closed.
        if (!file) {
            error = "cannot write " + temporary.u8string();
            return false;
        }
    }
    std::error_code failure;
    // The rename replaces any file already of that name.
    fs::rename(temporary, path, failure);
    if (failure) {
        error = "cannot write " + path.u8string() + ": " + failure.message();
        return false;
    }
    return true;
}

bool CaseRunner::prepare(std::string& error) const {
    std::error_code failure;
    // As a run's outputs do, the sweep's folder goes into a folder that exists: a mistyped
    // path makes no tree of folders.
    fs::path named = paths_.out;
    // A path such as "out/" has no file name, so its parent "out" stands for it before the holder
    // is taken.
    if (!named.has_filename()) named = named.parent_path();
    fs::path holder = named.parent_path();
    // A bare name such as "out" has no parent: the current folder must hold it.
    if (holder.empty()) holder = ".";
    if (!fs::is_directory(holder, failure)) {
        error = "the sweep's folder " + printable(paths_.out.u8string()) + ": the folder " +
                printable(holder.u8string()) + (fs::exists(holder, failure) ? " is not a folder" : " does not exist");
        return false;
    }
    fs::create_directories(paths_.out / "cases", failure);
    // The folder is checked again after creating it, so that a path that exists but is not a
    // folder is refused too.
    if (failure || !fs::is_directory(paths_.out / "cases")) {
        error = "cannot make the sweep's folder " + (paths_.out / "cases").u8string() +
                (failure ? ": " + failure.message() : "");
        return false;
    }
    return true;
}

fs::path CaseRunner::case_folder(std::size_t index) const {
    return paths_.out / "cases" / fs::u8path(sweep_.cases[index].name);
}

std::optional<Verdict> CaseRunner::result(std::size_t index, const std::string& fingerprint) const {
    const fs::path file = case_folder(index) / "case.toml";
    std::error_code failure;
    // A missing, unreadable or unparsable case.toml, or one written for other inputs, all count as
    // no result.
    if (!fs::is_regular_file(file, failure)) return std::nullopt;
    std::string error;
    std::optional<Verdict> r = parse_verdict(read_text(file), file.u8string(), error);
    if (!r || r->inputs != fingerprint) return std::nullopt;
    return r;
}

bool CaseRunner::run(const std::vector<CaseJob>& cases, int jobs, bool quiet) const {
    watch_interruptions();
    SweepProgress progress(cases.size(), quiet);
    // The sweep's own case_timeout, in seconds, or default_case_timeout.
    const double case_timeout = sweep_.case_timeout.value_or(default_case_timeout);
    std::vector<Running> running;
    // done counts cases that ended as well as those that could not start; failed and violated
    // count by status.
    std::size_t next = 0, done = 0, failed = 0, violated = 0;
    const auto start = [&](const CaseJob& job) {
        const SweepCase& c = sweep_.cases[job.index];
        const fs::path folder = case_folder(job.index);
        std::error_code failure;
        fs::create_directories(folder, failure);
        // Any earlier verdict and result are removed before the run, so neither can pass for this
        // run's while it is going or after it is broken off.
        fs::remove(folder / "case.toml", failure);
        fs::remove(folder / "result.toml", failure);
        // Run in the case's folder, with its files named from there: what zelhost says of
        // them is then the same wherever the sweep's folder is.
        std::vector<std::string> arguments = {paths_.program, "--module", absolute(paths_.module), "--quiet",
                                              "--csv", c.name + ".csv", "--result", "result.toml"};
        if (sweep_.call_timeout) arguments.insert(arguments.end(), {"--call-timeout", shortest(*sweep_.call_timeout)});
        for (const Override& o : c.set) arguments.insert(arguments.end(), {"--set", o.text()});
        arguments.insert(arguments.end(), {"--", absolute(sweep_.model)});
        // The clock starts before the process does, so a case's seconds include its start.
        Running r{job, nullptr, now_seconds(), false};
        std::string error;
        Command command;
        command.arguments = std::move(arguments);
        command.folder = fs::absolute(folder).u8string();
        command.output = fs::absolute(folder / "errors.txt").u8string();
        command.own_group = true;
        r.process = Process::start(command, error);
        if (!r.process) {
            // Recorded as the case's failure: the next case may well start.
            Verdict result;
            result.cause = error;
            result.inputs = job.fingerprint;
            // The failure to start is the case's verdict: it is written with this job's
            // fingerprint, like any other result.
            write_file_atomically(folder / "case.toml", verdict_text(result), error);
            ++done, ++failed;
            return;
        }
        running.push_back(std::move(r));
    };
    const auto finish = [&](Running& r, const ProcessEnd& end) {
        const fs::path folder = case_folder(r.job.index);
        const SweepCase& c = sweep_.cases[r.job.index];
        std::string error;
        std::optional<Verdict> result;
        std::error_code failure;
        std::string sweeps_word;  // the cause when zelhost itself did not say it
        // result.toml is read only when zelhost exited by itself; a killed or signalled run may
        // have left a partial one.
        if (end.exit_status && fs::is_regular_file(folder / "result.toml", failure))
            result = parse_verdict(read_text(folder / "result.toml"), "result.toml", error);
        // With no readable result, a blank Verdict takes the status and cause that the branches
        // below give it; otherwise result.toml's own status stands unless a branch overrides it.
        if (!result) result = Verdict{};
        result->exit_status = end.exit_status;
        // The timeout comes first: a process the sweep killed has no exit status either, and the
        // cause must name the timeout rather than the kill.
        if (r.timed_out) {
            result->status = RunStatus::failed;
            result->cause = "did not finish within " + shortest(case_timeout) + " s (case_timeout)";
            sweeps_word = "the case " + result->cause + "; the sweep ended it";
        } else if (!end.exit_status) {
            result->status = RunStatus::failed;
            result->cause = "zelhost ended by " + end.how;
            sweeps_word = result->cause;
        } else if (*end.exit_status != exit_status(Ending::done) && *end.exit_status != exit_status(Ending::violated)) {
            result->status = RunStatus::failed;
            result->cause = last_line(folder / "errors.txt");
            if (result->cause.empty())
                sweeps_word = result->cause = "zelhost exited with " + std::to_string(*end.exit_status);
        } else if (!fs::is_regular_file(folder / "result.toml", failure)) {
            result->status = RunStatus::failed;
            result->cause = "zelhost exited with " + std::to_string(*end.exit_status) + " but wrote no result";
            sweeps_word = result->cause;
        }
        close_errors(folder / "errors.txt", sweeps_word);
        result->inputs = r.job.fingerprint;
        result->seconds = now_seconds() - r.started;
        // Once case.toml is written it is the case's only record; the csv stays only when the
        // sweep keeps each case's csv.
        fs::remove(folder / "result.toml", failure);
        if (!sweep_.case_csv) fs::remove(folder / (c.name + ".csv"), failure);
        if (!write_file_atomically(folder / "case.toml", verdict_text(*result), error))
            std::fprintf(stderr, "zelhost sweep: %s\n", printable(error).c_str());
        ++done;
        // Each bool adds 0 or 1.
        failed += result->status == RunStatus::failed;
        violated += result->status == RunStatus::violated;
    };

    // Goes on while cases wait or run; an interruption leaves it at once.
    while (next < cases.size() || !running.empty()) {
        if (sweep_interrupted()) break;
        while (next < cases.size() && running.size() < static_cast<std::size_t>(jobs)) start(cases[next++]);
        bool any_ended = false;
        for (std::size_t i = 0; i < running.size();) {
            Running& r = running[i];
            // Past its timeout the case is killed once; poll() reports its end on this pass or a
            // later one.
            if (!r.timed_out && now_seconds() - r.started > case_timeout) {
                r.timed_out = true;
                r.process->kill();
            }
            const std::optional<ProcessEnd> end = r.process->poll();
            if (!end) {
                ++i;
                continue;
            }
            // A case that Ctrl-C ended has no result of its own: the sweep was interrupted.
            if (!end->exit_status && !r.timed_out &&
                (end->how.rfind("signal " + std::to_string(SIGINT) + " ", 0) == 0 ||
                 end->how.rfind("interrupted", 0) == 0)) {
                interrupted_by = SIGINT;
                break;
            }
            finish(r, *end);
            // The next case moves into slot i, so i is not advanced.
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            any_ended = true;
        }
        progress.update(done, failed, violated, running.size());
        // Sleeps 2 ms only when no case ended, so waiting does not spin the processor while quick
        // cases are still collected at once.
        if (!any_ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    progress.finish();
    if (!sweep_interrupted()) return true;
    // Each case still running is killed and polled, which reaps it and its group; none of them
    // gets a case.toml.
    for (Running& r : running) {
        r.process->kill();
        r.process->poll();
    }
    return false;
}

SweepProgress::SweepProgress(std::size_t total, bool quiet) : total_(total), line_(quiet, "zelhost sweep") {}

void SweepProgress::update(std::size_t done, std::size_t failed, std::size_t violated, std::size_t running) {
    // due() spaces out the updates; those in between are dropped.
    if (!line_.due()) return;
    // done out of total is the fraction shown, from which the time left is judged.
    line_.show(std::to_string(done) + " of " + std::to_string(total_) + " cases done, " + std::to_string(failed) +
                   " failed, " + std::to_string(violated) + " violated, " + std::to_string(running) + " running",
               static_cast<double>(done), static_cast<double>(total_));
}

void SweepProgress::finish() { line_.finish(); }

}  // namespace zelhost
