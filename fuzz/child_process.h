// What the fuzzers that run zelhost as a child process share: starting it in a folder of
// its own with a budget of processor time, wall time and memory, ending it (and whatever it
// started) when it overruns, and reading what it left.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fuzz {

namespace fs = std::filesystem;

// The status a sanitizer report ends a child with (see child_environment).
constexpr int sanitizer_status = 97;

struct ChildOutcome {
    bool overran = false;
    int status = -1;  // exit status, or -1 for a signal
    int signal = 0;
    double seconds = 0.0;
    std::string out, err;
};

struct ChildBudget {
    double wall = 7.0;                               // s
    double cpu = 3.0;                                // s of processor time of the child itself
    double memory = 1024.0 * 1024 * 1024;            // bytes resident
    std::optional<double> interrupt_after;           // s: then SIGINT to its process group, once
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// This process's environment but for the variables named, with those added.
inline std::vector<std::string> child_environment(const std::vector<std::string>& added) {
    static const char* const replaced[] = {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=",
                                           "ZELHOST_SANITIZER_PRELOADED=", "LD_PRELOAD="};
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        bool keep = true;
        for (const char* prefix : replaced) keep &= std::strncmp(*e, prefix, std::strlen(prefix)) != 0;
        for (const std::string& a : added) keep &= std::strncmp(*e, a.c_str(), a.find('=') + 1) != 0;
        if (keep) environment.emplace_back(*e);
    }
    // A child that ends by a module's exit skips its frees: leaks are not what is checked.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0:exitcode=97");
    environment.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=97");
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

// The memory a process holds, in bytes, or 0 once it is gone.
inline double resident_bytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    double size = 0.0, resident = 0.0;
    in >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The processor time a process has used so far, or 0 once it is gone.
inline double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name: state (3) ... utime (14), stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs arguments (the program first) in folder work, in a process group of its own, its
// standard streams in work/child.out and work/child.err. What it leaves running when it
// ends is ended with it.
inline ChildOutcome run_child(const fs::path& work, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, const ChildBudget& budget) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (work / "child.out").string(), err = (work / "child.err").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    ChildOutcome outcome;
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        std::abort();
    }
    bool interrupted = false;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (ended == child) break;
        if (budget.interrupt_after && !interrupted && outcome.seconds >= *budget.interrupt_after) {
            kill(-child, SIGINT);
            interrupted = true;
        }
        if (outcome.seconds > budget.wall || cpu_seconds(child) > budget.cpu || resident_bytes(child) > budget.memory) {
            outcome.overran = true;
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(outcome.seconds < 0.1 ? 1 : 10));
    }
    kill(-child, SIGKILL);
    while (waitpid(-child, nullptr, 0) > 0) {
    }
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
}

// A folder of this process's own under TMPDIR (or /tmp) for a fuzzer's children to work in.
inline fs::path work_folder_named(const std::string& fuzzer) {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("zelopen-" + fuzzer + "-" + std::to_string(getpid()));
}

// For a fuzzer's start: what a child leaves running when it is killed (a module's fork, a
// sweep's cases) becomes this process's to reap, and a child's closed pipe ends no fuzzer.
inline void adopt_orphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::signal(SIGPIPE, SIG_IGN);
}

// Where the named program is: as this build made it, or another named in the environment
// (a build of another version, to see what the fuzzer finds there).
inline std::string program(const char* variable, const char* built) {
    const char* named = std::getenv(variable);
    return named != nullptr && *named != '\0' ? named : built;
}

}  // namespace fuzz
