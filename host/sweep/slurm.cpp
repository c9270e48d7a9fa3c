#include "sweep/slurm.h"

#include "text/format.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace zelhost {

namespace {

namespace fs = std::filesystem;

struct Captured {
    int status = -1;
    std::string output;  // standard output and standard error
};

#if !defined(_WIN32)
// Runs a Slurm command (found along PATH) and collects what it prints.
bool capture(const std::vector<std::string>& arguments, Captured& captured, std::string& error) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (failed != 0) {
        close(pipe_ends[0]);
        error = "cannot run " + arguments[0] + ": " + std::string(strerror(failed)) +
                (failed == ENOENT ? " (is Slurm installed, and its commands on PATH?)" : "");
        return false;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) captured.output.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
#else
bool capture(const std::vector<std::string>&, Captured&, std::string& error) {
    error = "--slurm runs from Linux, where Slurm's commands are";
    return false;
}
#endif

// A word for /bin/sh, whatever it holds.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string absolute(const std::string& path) { return fs::absolute(fs::u8path(path)).u8string(); }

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
    const std::size_t tasks = (pending.size() + per_task - 1) / per_task;

    std::string script = "#!/bin/sh\n# One array task of a zelhost sweep: its cases, one after another.\nexec " +
                         shell_quoted(runner.paths().program) + " sweep --slurm --task \"$SLURM_ARRAY_TASK_ID\" --cases-per-task " +
                         std::to_string(per_task) + " --out " + shell_quoted(absolute(runner.paths().out.u8string()));
    if (!options.module.empty()) script += " --module " + shell_quoted(absolute(options.module));
    script += " -- " + shell_quoted(absolute(options.sweep_file)) + "\n";
    if (!write_file_atomically(folder / "job.sh", script, error)) return false;

    std::vector<std::string> sbatch = {"sbatch", "--parsable", "--job-name=zelhost-sweep",
                                       "--array=0-" + std::to_string(tasks - 1),
                                       "--output=" + absolute((folder / "task-%a.log").u8string()),
                                       "--chdir=" + absolute(runner.paths().out.u8string())};
    if (!options.partition.empty()) sbatch.push_back("--partition=" + options.partition);
    if (!options.account.empty()) sbatch.push_back("--account=" + options.account);
    if (!options.time_limit.empty()) sbatch.push_back("--time=" + options.time_limit);
    sbatch.push_back(absolute((folder / "job.sh").u8string()));
    Captured submitted;
    if (!capture(sbatch, submitted, error)) return false;
    const std::string answer = trimmed(submitted.output);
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
        if (!capture({"squeue", "--noheader", "--jobs=" + job, "--format=%T"}, queue, error)) return false;
        // Once the job has left the queue, squeue lists nothing or no longer knows it.
        if (done == pending.size() || trimmed(queue.output).empty() || queue.status != 0) break;
        if (sweep_interrupted()) {
            Captured cancelled;
            capture({"scancel", job}, cancelled, error);
            progress.finish();
            interrupted = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    progress.finish();
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const CaseJob& c = pending[k];
        if (runner.has_result(c.index, c.fingerprint)) continue;
        const std::string log = (folder / ("task-" + std::to_string(k / per_task) + ".log")).u8string();
        missing[c.index] = "its Slurm task left no result; see " + log;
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
