/*
 * Starts a command as a child process and tells how it ended, with one implementation for Windows
 * and one for POSIX behind Process. start sends standard input to the null device and standard
 * error, and with both_streams standard output too, to command.output. With own_group the child
 * leads a new process group on POSIX, or sits in a job that is killed on close on Windows. poll()
 * never blocks; once the child has ended it ends the rest of its group and waits for them, so
 * nothing writes to the output afterward. kill() marks the end as the sweep's own.
 */
#include "sweep/process.h"

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// The child gets this process's environment as it stands.
extern char** environ;
#endif

namespace zelhost {

namespace {

#if defined(_WIN32)

std::wstring wide(const std::string& text) { return std::filesystem::u8path(text).wstring(); }

// One argument quoted as the C run time reads it back (CommandLineToArgvW's rules).
std::wstring quoted(const std::wstring& argument) {
    // Arguments with no blank or quote go as they are; an empty one needs the quotes to survive as
    // "".
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') ++i, ++backslashes;
        if (i == argument.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += argument[i];
    }
    return out + L"\"";
}

// Known exception codes get a name; any other is shown as eight hex digits.
std::string exception_name(DWORD code) {
    switch (code) {
        case 0xC0000005: return "access violation";
        case 0xC00000FD: return "stack overflow";
        case 0xC0000094: return "integer division by zero";
        case 0xC000001D: return "illegal instruction";
        case 0xC0000409: return "stack buffer overrun";
        case 0xC000013A: return "interrupted (Ctrl-C)";
        default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

class WindowsProcess : public Process {
public:
    WindowsProcess(HANDLE process, HANDLE job) : process_(process), job_(job) {}
    ~WindowsProcess() override {
        CloseHandle(process_);
        if (job_ != nullptr) CloseHandle(job_);  // ends what is left of it: the job kills on close
    }

    std::optional<ProcessEnd> poll() override {
        // A zero timeout only checks whether it has ended.
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return std::nullopt;
        // The rest of the job ends before the exit code is read, so no process of it still writes.
        end_job();
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        ProcessEnd end;
        // A kill comes first: the code of a killed process is the 1 passed to terminate it.
        if (killed_) {
            end.how = "ended by the sweep";
        } else if ((code & 0xF0000000u) == 0xC0000000u) {
            end.how = exception_name(code);
        } else {
            end.exit_status = static_cast<int>(code);
        }
        return end;
    }

    void kill() override {
        killed_ = true;
        if (job_ != nullptr) TerminateJobObject(job_, 1);
        else TerminateProcess(process_, 1);
        // Waits until the process is gone, so poll() right after reports its end.
        WaitForSingleObject(process_, INFINITE);
    }

private:
    // Every process of the job ended, and gone: none writes to the output any more. A
    // minute bounds the wait, should one never go.
    void end_job() {
        if (job_ == nullptr) return;
        TerminateJobObject(job_, 1);
        // About a minute at most: 60000 waits of at least a millisecond each.
        for (int waited = 0; waited < 60000; ++waited) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                           nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            Sleep(1);
        }
    }

    HANDLE process_, job_;
    bool killed_ = false;
};

#else

class PosixProcess : public Process {
public:
    PosixProcess(pid_t pid, bool group) : pid_(pid), group_(group) {}
    // A process never polled to its end is killed with its group and reaped, so none outlives this
    // object.
    ~PosixProcess() override {
        if (!ended_) {
            ::kill(group_ ? -pid_ : pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            end_group();
        }
    }

    std::optional<ProcessEnd> poll() override {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        // Any answer but this pid counts as not yet ended.
        if (got != pid_) return std::nullopt;
        ended_ = true;
        end_group();
        ProcessEnd end;
        if (killed_) {
            end.how = "ended by the sweep";
        } else if (WIFEXITED(status)) {
            end.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            // E.g. SIGINT reads "signal 2 (...)", the prefix that CaseRunner::run looks for.
            end.how = "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        }
        return end;
    }

    // Does not wait: the next poll() reaps it.
    void kill() override {
        killed_ = true;
        ::kill(group_ ? -pid_ : pid_, SIGKILL);
    }

private:
    // Every other process of the group ended, and reaped: the sweep is their reaper (see
    // start), so that none is left that could still write to the output.
    void end_group() {
        if (!group_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        // Waits on each member of the group until none is left (waitpid then fails), starting over
        // after a signal interrupts it.
        while (waitpid(-pid_, &status, 0) > 0 || errno == EINTR) {
        }
    }

    pid_t pid_;
    bool group_;
    bool killed_ = false, ended_ = false;
};

#endif

}  // namespace

std::unique_ptr<Process> Process::start(const Command& command, std::string& error) {
    const std::vector<std::string>& arguments = command.arguments;
#if defined(_WIN32)
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // An inheritable handle, truncated on open, so the child writes there from its first byte.
    HANDLE out = CreateFileW(wide(command.output).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = "cannot create " + command.output;
        return nullptr;
    }
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    std::wstring line;
    for (const std::string& argument : arguments) line += (line.empty() ? L"" : L" ") + quoted(wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = command.both_streams ? out : null;
    startup.hStdError = out;
    PROCESS_INFORMATION info{};
    const std::wstring program = wide(arguments[0]), folder = wide(command.folder);
    // Suspended, so the child is in the job before it runs and can start anything outside it.
    const DWORD flags = CREATE_NO_WINDOW | (command.own_group ? CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED : 0);
    // With search there is no program name, and Windows finds the first word of the command line
    // itself.
    const BOOL started = CreateProcessW(command.search ? nullptr : program.c_str(), line.data(), nullptr, nullptr,
                                        TRUE, flags, nullptr, command.folder.empty() ? nullptr : folder.c_str(),
                                        &startup, &info);
    // The child holds its own copies; the parent's copies go now.
    CloseHandle(out);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (!started) {
        error = "cannot start " + arguments[0] + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // Its group is a job that the processes it starts are in too (the run's process nests its
    // own job in it); where no job can hold it, it is ended alone.
    HANDLE job = nullptr;
    if (command.own_group) {
        job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // If the job cannot be set up, the child runs without one, and kill() falls back to
        // TerminateProcess.
        if (job != nullptr && (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
                               !AssignProcessToJobObject(job, info.hProcess))) {
            CloseHandle(job);
            job = nullptr;
        }
        // Resumed only once it is in its job, or even without one.
        ResumeThread(info.hThread);
    }
    CloseHandle(info.hThread);
    return std::make_unique<WindowsProcess>(info.hProcess, job);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard error goes to the output, made anew or emptied, and standard output joins it when
    // both streams are wanted.
    posix_spawn_file_actions_addopen(&actions, 2, command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (command.both_streams)
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!command.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (command.own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's pid its group's id, which kill() and end_group() rely on.
        posix_spawnattr_setpgroup(&attributes, 0);
        // What the group's processes leave behind when they end is the sweep's to reap: a
        // case's run process outlives its zelhost by a moment when the sweep ends the case.
        static const bool reaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
        static_cast<void>(reaper);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the name; posix_spawn takes it as a path.
    const int failed = (command.search ? posix_spawnp : posix_spawn)(&pid, argv[0], &actions, &attributes,
                                                                       argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (failed != 0) {
        error = "cannot start " + arguments[0] + ": " + std::strerror(failed);
        return nullptr;
    }
    return std::make_unique<PosixProcess>(pid, command.own_group);
#endif
}

}  // namespace zelhost
