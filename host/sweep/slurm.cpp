/*
 * Runs a sweep's pending cases as a Slurm job array, and lets each array task find its share.
 * run_on_slurm writes the pending case names to slurm/pending.txt and a job.sh that calls zelhost
 * back with --task, and submits that script with sbatch. It then polls the runner's results and
 * squeue until every case has a result or the job leaves the queue. task_cases runs in the task's
 * own process, reads pending.txt back and takes its task's lines. Both sides divide the list by
 * the same cases_per_task, so line k belongs to task k / cases_per_task.
 */
#include "sweep/slurm.h"

#include "sweep/process.h"
#include "text/format.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>


namespace zelhost {

namespace {

namespace fs = std::filesystem;

std::string absolute(const std::string& path) { return fs::absolute(fs::u8path(path)).u8string(); }

struct Captured {
    int status = -1;     // -1: it did not exit by itself
    std::string output;  // standard output and standard error
};

// Runs a Slurm command (found along PATH) in a process group of its own, and collects what it
// prints in a file of folder.
bool capture(const fs::path& folder, const std::vector<std::string>& arguments, Captured& captured,
             std::string& error) {
#if defined(_WIN32)
    (void)folder, (void)arguments, (void)captured;
    error = "--slurm runs from Linux, where Slurm's commands are";
    return false;
#else
    // Standard output and standard error go to one command.txt in the folder, reused by every call
    // and removed once read. The command is looked up along PATH and runs in a process group of
    // its own.
    Command command;
    command.arguments = arguments;
    command.search = true;
    command.output = absolute((folder / "command.txt").u8string());
    command.both_streams = true;
    command.own_group = true;
    const std::unique_ptr<Process> process = Process::start(command, error);
    if (!process) {
        error += " (is Slurm installed, and its commands on PATH?)";
        return false;
    }
    std::optional<ProcessEnd> end;
    while (!(end = process->poll())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream file(fs::u8path(command.output), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    captured.output = text.str();
    // A command that ended without an exit status, such as by a signal, records -1, which callers
    // take as a failure.
    captured.status = end->exit_status.value_or(-1);
    file.close();
    std::error_code ignored;
    fs::remove(fs::u8path(command.output), ignored);
    return true;
#endif
}

// A word for /bin/sh, whatever it holds.
std::string shell_quoted(const std::string& text) {
    // Inside single quotes sh keeps every character literal except the quote itself. A quote
    // closes the quoted text, adds an escaped quote and opens a new one, so it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

bool run_on_slurm(const CaseRunner& runner, const Sweep& sweep, const std::vector<CaseJob>& pending,
                  const SlurmOptions& options, bool quiet, std::vector<std::string>& missing, bool& interrupted,
                  std::string& error) {
    interrupted = false;
    if (pending.empty()) return true;
    const fs::path folder = runner.paths().out / "slurm";
    std::error_code failure;
    fs::create_directories(folder, failure);
    std::string list;
    for (const CaseJob& job : pending) list += sweep.cases[job.index].name + "\n";
    if (!write_file_atomically(folder / "pending.txt", list, error)) return false;
    const std::size_t per_task = static_cast<std::size_t>(options.cases_per_task);
    // Rounds up: 10 pending cases at 4 per task give 3 tasks, array 0-2, and the last task has 2
    // cases.
    const std::size_t tasks = (pending.size() + per_task - 1) / per_task;

    // Paths are made absolute because the task's working directory is the output folder. The task
    // id comes from Slurm's environment when the task runs, so it stays outside shell_quoted,
    // inside double quotes for sh.
    std::string script = "#!/bin/sh\n# One array task of a zelhost sweep: its cases, one after another.\nexec " +
                         shell_quoted(runner.paths().program) + " sweep --slurm --task \"$SLURM_ARRAY_TASK_ID\" --cases-per-task " +
                         std::to_string(per_task) + " --out " + shell_quoted(absolute(runner.paths().out.u8string()));
    if (!options.module.empty()) script += " --module " + shell_quoted(absolute(options.module));
    script += " -- " + shell_quoted(absolute(options.sweep_file)) + "\n";
    if (!write_file_atomically(folder / "job.sh", script, error)) return false;

    // sbatch reads '%' in a log's path as the start of a job's value (%x: its name): the
    // folder's own are written '%%', which it reads back as '%'.
    std::string log_folder;
    for (const char c : absolute(folder.u8string())) log_folder += c == '%' ? std::string("%%") : std::string(1, c);
    std::vector<std::string> sbatch = {"sbatch", "--parsable", "--job-name=zelhost-sweep",
                                       "--array=0-" + std::to_string(tasks - 1),
                                       "--output=" + (fs::u8path(log_folder) / "task-%a.log").u8string(),
                                       "--chdir=" + absolute(runner.paths().out.u8string())};
    if (!options.partition.empty()) sbatch.push_back("--partition=" + options.partition);
    if (!options.account.empty()) sbatch.push_back("--account=" + options.account);
    if (!options.time_limit.empty()) sbatch.push_back("--time=" + options.time_limit);
    sbatch.push_back(absolute((folder / "job.sh").u8string()));
    Captured submitted;
    if (!capture(folder, sbatch, submitted, error)) return false;
    const std::string answer = trimmed(submitted.output);
    // --parsable answers with the job id, followed by ';' and a cluster name when there is one.
    // Only the id is kept, and it must be all digits.
    const std::string job = answer.substr(0, answer.find(';'));
    if (submitted.status != 0 || job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
        // Its last line says why (the lines before it, how it got there).
        error = "sbatch did not take the job: " + printable(answer.substr(answer.find_last_of('\n') + 1));
        return false;
    }
    if (!quiet) {
        std::printf("submitted Slurm job %s: %zu array tasks of up to %zu cases\n", job.c_str(), tasks, per_task);
        std::fflush(stdout);
    }

    watch_interruptions();
    SweepProgress progress(pending.size(), quiet);
    const auto cancel = [&] {
        Captured cancelled;
        std::string ignored;
        capture(folder, {"scancel", job}, cancelled, ignored);
    };
    // A busy controller makes squeue fail now and then ("Socket timed out"): that is no word
    // of the job's end. Failures in a row are retried, waiting longer each time, and past
    // these the job is cancelled, so that none of its tasks writes a result after the summary.
    constexpr int squeue_attempts = 6;
    int failures = 0;
    std::string cancelled_because;
    for (;;) {
        std::size_t done = 0, failed = 0, violated = 0;
        for (const CaseJob& c : pending)
            if (const auto r = runner.result(c.index, c.fingerprint)) {
                ++done;
                failed += r->status == RunStatus::failed;
                violated += r->status == RunStatus::violated;
            }
        progress.update(done, failed, violated, 0);
        Captured queue;
        // When squeue cannot be started, its error text stands as the output and status -1 marks a
        // failed query, so the retry path below handles it.
        if (!capture(folder, {"squeue", "--noheader", "--jobs=" + job, "--format=%T"}, queue, queue.output))
            queue.status = -1;
        // Ctrl-C first: squeue's answer then says nothing of the job.
        if (sweep_interrupted()) {
            cancel();
            progress.finish();
            interrupted = true;
            return true;
        }
        const std::string answer = trimmed(queue.output);
        // Once the job has left the queue, squeue lists nothing, or no longer knows its id.
        const bool gone = queue.status == 0 ? answer.empty() : answer.find("Invalid job id") != std::string::npos;
        if (queue.status != 0 && !gone) {
            if (++failures < squeue_attempts) {
                // The wait doubles with each failure in a row: 500, 1000, 2000, 4000 and 8000 ms.
                // The sixth failure in a row cancels the job instead.
                std::this_thread::sleep_for(std::chrono::milliseconds(250 << failures));
                continue;
            }
            cancel();
            cancelled_because = "squeue failed " + std::to_string(failures) + " times in a row (last: " +
                                printable(answer.substr(answer.find_last_of('\n') + 1)) + "), so zelhost cancelled job " +
                                job + "; run the sweep again to go on";
            break;
        }
        failures = 0;
        // A job that is gone may have written results after this round's count; the loop below
        // checks each case again.
        if (done == pending.size() || gone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    progress.finish();
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const CaseJob& c = pending[k];
        if (runner.has_result(c.index, c.fingerprint)) continue;
        // Case k of pending is on line k of pending.txt, so task k / per_task ran it, and sbatch's
        // %a named that task's log task-N.log.
        const std::string log = (folder / ("task-" + std::to_string(k / per_task) + ".log")).u8string();
        // After the job was cancelled for squeue failures, every case without a result gets that
        // reason instead of a pointer to its log.
        missing[c.index] = !cancelled_because.empty() ? cancelled_because : "its Slurm task left no result; see " + log;
    }
    return true;
}

bool task_cases(const std::string& out, long long task, int cases_per_task, const Sweep& sweep,
                std::vector<std::size_t>& cases, std::string& error) {
    const fs::path list = fs::u8path(out) / "slurm" / "pending.txt";
    std::ifstream file(list, std::ios::binary);
    if (!file) {
        error = "cannot read " + list.u8string();
        return false;
    }
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < sweep.cases.size(); ++i) index.emplace(sweep.cases[i].name, i);
    const long long first = task * cases_per_task;
    std::string name;
    for (long long line = 0; std::getline(file, name); ++line) {
        if (line < first || line >= first + cases_per_task) continue;
        // Trailing CR, newline and spaces are dropped before the lookup; when two cases share a
        // name, the map holds the first one's index.
        const auto found = index.find(trimmed(name));
        if (found == index.end()) {
            error = list.u8string() + " names a case the sweep file no longer has: " + printable(name);
            return false;
        }
        cases.push_back(found->second);
    }
    return true;
}

}  // namespace zelhost
