#include "run/guard.h"

#include "run/outcome.h"
#include "text/format.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <link.h>
#endif

namespace zelhost {

namespace {

Ending crash_ending() { return in_call() ? Ending::module_crashed : Ending::zelhost_crashed; }

#if !defined(_WIN32)
pthread_t zelhost_thread;
#endif

// A module that calls exit() (or a Fortran STOP), in a call or from a thread of its own
// while zelhost integrates. A process the module forked ends as it likes. On Linux, exit()
// in two threads at once is undefined (the C library frees its list of handlers twice):
// a module's thread that calls it once zelhost has concluded waits here for zelhost's own
// exit to end the process, or ends it with zelhost's status after a minute. (The Windows
// run time takes a lock in exit(): the second caller waits there.)
#if !defined(_WIN32)
void stop_watchdog();
#endif

void on_exit() {
    if (!in_run_process()) return;
    if (!concluded()) conclude_abnormally(Ending::module_ended_process, nullptr, nullptr);
#if !defined(_WIN32)
    if (!pthread_equal(pthread_self(), zelhost_thread)) {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        std::_Exit(own_concluded_status().value_or(1));
    }
    stop_watchdog();
#endif
}

#if defined(_WIN32)
const char* exception_cause(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
        // Raised where a checked module traps them.
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
        case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
        case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
        case STATUS_FLOAT_MULTIPLE_TRAPS: return "floating-point trap";
        default: return nullptr;
    }
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const char* cause = exception_cause(code);
    char unknown[32] = "exception 0x";
    if (cause == nullptr) {
        for (int shift = 28, used = 12; shift >= 0; shift -= 4) unknown[used++] = "0123456789ABCDEF"[(code >> shift) & 0xFu];
        cause = unknown;
    }
    conclude_abnormally(crash_ending(), nullptr, cause);
}

void on_abort(int) { conclude_abnormally(crash_ending(), nullptr, "abort"); }

// Not from a module call: what the run wrote so far is all there is.
void on_interrupt(int signal_number) {
    conclude_abnormally(signal_number == SIGINT ? Ending::interrupted : Ending::terminated, nullptr, nullptr);
}

void install_handlers() {
    SetUnhandledExceptionFilter(on_exception);
    std::signal(SIGABRT, on_abort);
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}
#else
const char* signal_cause(int signal_number, int code) {
    switch (signal_number) {
        case SIGSEGV: return "segmentation fault";
        case SIGBUS: return "bus error";
        case SIGILL: return "illegal instruction";
        case SIGABRT: return "abort";
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return "integer division by zero";
                // Raised where a checked module traps them.
                case FPE_FLTDIV: return "floating-point division by zero";
                case FPE_FLTINV: return "invalid floating-point operation";
                case FPE_FLTOVF: return "floating-point overflow";
                default: return "arithmetic exception";
            }
        default: return "signal";
    }
}

void on_crash(int signal_number, siginfo_t* info, void*) {
    conclude_abnormally(crash_ending(), nullptr, signal_cause(signal_number, info != nullptr ? info->si_code : 0));
}

void on_interrupt(int signal_number) {
    if (in_run_process())
        record_abnormal_end(signal_number == SIGINT ? Ending::interrupted : Ending::terminated, nullptr, nullptr);
    // Ends as the signal does, so that a shell loop stops too.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// A checked module's sanitizer ends the process itself after its report; the closing line
// comes after that report. A stop after the run concluded is the supervisor's to report.
void on_sanitizer_stop() {
    if (in_run_process() && !concluded()) record_abnormal_end(Ending::sanitizer_stopped, nullptr, nullptr);
}

// Each sanitizer run time in the process (a checked module's, or a sanitized zelhost's)
// has a death callback of its own: GCC's address and undefined-behaviour sanitizers are
// two libraries, and either may stop the run.
void set_sanitizer_death_callbacks() {
    using SetDeathCallback = void (*)(void (*)());
    std::vector<SetDeathCallback> seen;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<std::vector<SetDeathCallback>*>(data);
            void* library = info->dlpi_name[0] != '\0' ? dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
            if (library == nullptr) return 0;
            const auto set = reinterpret_cast<SetDeathCallback>(dlsym(library, "__sanitizer_set_death_callback"));
            if (set != nullptr && std::find(found.begin(), found.end(), set) == found.end()) found.push_back(set);
            dlclose(library);
            return 0;
        },
        &seen);
    if (const auto set = reinterpret_cast<SetDeathCallback>(dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback")))
        if (std::find(seen.begin(), seen.end(), set) == seen.end()) seen.push_back(set);
    for (SetDeathCallback set : seen) set(on_sanitizer_stop);
}

void install_handlers() {
    // A stack of its own: a module that overflows its stack must still be reported.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction crash{};
    crash.sa_sigaction = on_crash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&crash.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(s, &crash, nullptr);
    struct sigaction interrupt{};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &interrupt, nullptr);
    set_sanitizer_death_callbacks();
}
#endif

// The watchdog of --call-timeout.
struct Watchdog {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::duration limit{};  // none: no deadline
    bool in_call = false;
    bool stopping = false;  // the run ended as it should: the thread ends too
    std::chrono::steady_clock::time_point deadline;
    unsigned long long call = 0;  // counts calls, so that a call ended in time is never blamed
    std::string subject;          // "the module did not return within 5 s"

    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (stopping) return;
            if (!in_call) {
                changed.wait(lock);
                continue;
            }
            const unsigned long long watched = call;
            if (changed.wait_until(lock, deadline) == std::cv_status::timeout && in_call && call == watched)
                conclude_abnormally(Ending::timed_out, subject.c_str(), "--call-timeout");
        }
    }
};

Watchdog* watchdog = nullptr;
#if !defined(_WIN32)
std::thread* watcher = nullptr;

// A run that ends as it should leaves no thread of its own running into the process's end
// (which memcheck would count against the thread's storage).
void stop_watchdog() {
    if (watcher == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(watchdog->mutex);
        watchdog->stopping = true;
    }
    watchdog->changed.notify_one();
    watcher->join();
    delete watcher;
    watcher = nullptr;
}
#endif

// A limit longer than the clock can count to from now (some 290 years) is no limit: the
// deadline would overflow into the past.
std::optional<std::chrono::steady_clock::duration> countable(double seconds) {
    using Clock = std::chrono::steady_clock;
    const double room =
        std::chrono::duration<double>(Clock::time_point::max() - Clock::now()).count() / 2.0;
    if (!(seconds < room)) return std::nullopt;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void guard_module_calls(double call_timeout) {
    install_handlers();
#if !defined(_WIN32)
    zelhost_thread = pthread_self();
#endif
    std::atexit(on_exit);
    const auto limit = countable(call_timeout);
    if (!limit) return;
    watchdog = new Watchdog;  // lives as long as the process, as its thread does
    watchdog->limit = *limit;
    watchdog->subject = "the module did not return within " + shortest(call_timeout) + " s";
#if defined(_WIN32)
    std::thread([] { watchdog->watch(); }).detach();
#else
    watcher = new std::thread([] { watchdog->watch(); });
#endif
}

GuardedCall::GuardedCall(const char* doing, double time) : zelhosts_(FpEnvironment::current()) {
    // What zelhost said so far must not be said twice by a process the module forks.
    std::fflush(nullptr);
    note_call(doing, time);
    if (watchdog != nullptr) {
        {
            const std::lock_guard<std::mutex> lock(watchdog->mutex);
            watchdog->in_call = true;
            ++watchdog->call;
            watchdog->deadline = std::chrono::steady_clock::now() + watchdog->limit;
        }
        watchdog->changed.notify_one();
    }
    install_module_environment();
}

GuardedCall::~GuardedCall() {
    keep_module_environment(FpEnvironment::current());
    zelhosts_.install();
    // A process the module forked came back into zelhost: the run is its parent's, and so
    // are the outputs.
    if (!in_run_process()) {
        write_standard_error(
            "zelhost: a process the module forked returned to zelhost; it ends here and writes nothing of the run\n");
        std::_Exit(0);
    }
    note_call_ended();
    if (watchdog == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(watchdog->mutex);
        watchdog->in_call = false;
    }
    watchdog->changed.notify_one();
}

}  // namespace zelhost
