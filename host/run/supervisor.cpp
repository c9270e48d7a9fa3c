/*
 * Splits zelhost into a supervising process and a run process that share a RunRecord. On POSIX the
 * supervisor maps anonymous shared memory and forks. On Windows it makes an inheritable mapping,
 * puts its handle value in an environment variable and starts the same program with the same
 * command line; the child finds the variable and takes the run role. The run process returns from
 * supervise_run to run the model. The supervisor waits, then turns how the child ended, together
 * with what the child concluded in the record, into its own exit status.
 */
#include "run/supervisor.h"

#include "run/outcome.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zelhost {

namespace {

[[noreturn]] void cannot_supervise(const char* what) {
    // A supervisor that cannot even start the child ends with the status conclude gives for an
    // unusable run.
    std::exit(conclude({Ending::unusable, std::string("cannot start the run's process: ") + what}));
}

// The status of a run process that exited with code without a signal.
int status_after_exit(const RunRecord& record, unsigned long code, const std::string& code_text) {
    // A status the child concluded wins, except that a success followed by a nonzero exit code
    // becomes failed_after_done.
    if (const std::optional<int> status = concluded_status(record)) {
        if (*status == 0 && code != 0) return conclude_for(record, Ending::failed_after_done, code_text.c_str());
        return *status;
    }
    // The child concluded nothing, so the module ended the process; a code of 0 adds no status
    // text.
    return conclude_for(record, Ending::module_ended_process, code != 0 ? code_text.c_str() : nullptr);
}

#if defined(_WIN32)
constexpr const wchar_t* record_variable = L"ZELHOST_RUN_RECORD";

// Ctrl-C reaches every process of the console: the run's process reports it.
BOOL WINAPI leave_to_the_run(DWORD) { return TRUE; }

void inherit(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    // The child is created with handle inheritance and STARTF_USESTDHANDLES, so the standard
    // handles must be inheritable to be shared.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

std::wstring program() {
    wchar_t buffer[32768];
    // The path of the running executable starts the child, so the child is the same program as the
    // supervisor.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
    return std::wstring(buffer, length);
}
#else
// This is a global so that the signal handler can reach it; it stays 0 before fork.
pid_t run_process = 0;

void forward(int signal_number) {
    // The check matters because kill with 0 would signal the whole process group, including the
    // supervisor.
    if (run_process > 0) kill(run_process, signal_number);
}
#endif

}  // namespace

#if defined(_WIN32)

void supervise_run() {
    wchar_t value[32];
    // A length of 32 or more means the value did not fit, and it is treated as absent.
    const DWORD length = GetEnvironmentVariableW(record_variable, value, 32);
    // Processes the module starts are none of the supervisor's.
    SetEnvironmentVariableW(record_variable, nullptr);
    if (length > 0 && length < 32) {
        // The run's process: its record is the supervisor's mapping, handed down. A value
        // inherited from elsewhere names no record here, and this process supervises.
        const auto mapping = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
        // If the view or run_with_record fails, this process goes on to supervise with a mapping
        // of its own.
        if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, run_record_size())) {
            if (run_with_record(static_cast<RunRecord*>(view))) return;
            UnmapViewOfFile(view);
        }
    }
    // The mapping handle is inheritable, so the child receives it under the same handle value that
    // the variable carries.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(run_record_size()), nullptr);
    void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, run_record_size()) : nullptr;
    if (view == nullptr) cannot_supervise("no shared memory for its record");
    const RunRecord& record = *place_run_record(view);
    // The variable is set after the clearing above, so only the child started below sees it.
    SetEnvironmentVariableW(record_variable, std::to_wstring(reinterpret_cast<std::uintptr_t>(mapping)).c_str());

    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) inherit(which);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command_line = GetCommandLineW();
    PROCESS_INFORMATION started{};
    // Buffered output is flushed first, so that it comes out before anything the child writes.
    std::fflush(nullptr);
    // The child starts suspended, so it is in the job before any of its code runs.
    if (!CreateProcessW(program().c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started))
        cannot_supervise(("Windows error " + std::to_string(GetLastError())).c_str());
    // The run's process ends with the supervisor, should that be ended first.
    if (const HANDLE job = CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, started.hProcess);
    }
    // The supervisor ignores Ctrl-C, and the run's process handles it.
    SetConsoleCtrlHandler(leave_to_the_run, TRUE);
    ResumeThread(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    char code_text[32];
    // Codes above 0xFFFF read better in hex; smaller ones are shown in decimal.
    std::snprintf(code_text, sizeof code_text, code > 0xFFFF ? "status 0x%08lX" : "status %lu",
                  static_cast<unsigned long>(code));
    std::exit(status_after_exit(record, code, code_text));
}

#else

void supervise_run() {
    // MAP_SHARED keeps the child's writes to the record visible to the supervisor after fork.
    void* memory = mmap(nullptr, run_record_size(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) cannot_supervise(std::strerror(errno));
    const RunRecord& record = *place_run_record(memory);
    // Without a flush, stdio buffers copied by fork would be written by both processes.
    std::fflush(nullptr);
    // The pid is taken before fork, so the child can tell whether its parent died before prctl
    // took effect.
    const pid_t supervisor = getpid();
    run_process = fork();
    if (run_process < 0) cannot_supervise(std::strerror(errno));
    if (run_process == 0) {
        // A supervisor that is ended first takes the run with it, as an interruption would.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != supervisor) raise(SIGTERM);
        // The record lives in writable shared memory; only the supervisor's reference is const.
        run_with_record(const_cast<RunRecord*>(&record));
        return;
    }
    struct sigaction forwarding{};
    forwarding.sa_handler = forward;
    sigemptyset(&forwarding.sa_mask);
    // sa_flags is 0, so there is no SA_RESTART: a forwarded signal interrupts waitpid, and the
    // loop waits again.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &forwarding, nullptr);
    int wait_status = 0;
    while (waitpid(run_process, &wait_status, 0) < 0)
        if (errno != EINTR) cannot_supervise(std::strerror(errno));
    if (WIFEXITED(wait_status)) {
        const int code = WEXITSTATUS(wait_status);
        std::exit(status_after_exit(record, static_cast<unsigned long>(code), "status " + std::to_string(code)));
    }
    const int signal_number = WTERMSIG(wait_status);
    const std::optional<int> status = concluded_status(record);
    if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP) {
        // An outcome the child concluded before the signal is kept; otherwise SIGINT counts as
        // interrupted and the other two as terminated.
        if (!status) conclude_for(record, signal_number == SIGINT ? Ending::interrupted : Ending::terminated, nullptr);
        // Ends as the signal does, so that a shell loop stops too.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    // sigabbrev_np may return null for an unknown number, and then the number itself is shown.
    const char* abbreviation = sigabbrev_np(signal_number);
    const std::string cause =
        abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal_number);
    // A concluded failure keeps its status, and a concluded success that was then killed becomes
    // failed_after_done.
    if (status) std::exit(*status != 0 ? *status : conclude_for(record, Ending::failed_after_done, cause.c_str()));
    std::exit(conclude_for(record, Ending::killed, cause.c_str()));
}

#endif

}  // namespace zelhost
