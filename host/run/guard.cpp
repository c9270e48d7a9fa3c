#include "run/guard.h"

#include "text/format.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelhost {

namespace {

// Everything a handler says is prepared before it can be needed: a signal handler may
// neither allocate nor format.
struct Text {
    char bytes[512] = {};
    void set(const std::string& text) {
        const std::size_t n = text.size() < sizeof bytes - 1 ? text.size() : sizeof bytes - 1;
        std::memcpy(bytes, text.data(), n);
        bytes[n] = '\0';
    }
};

// Two of each, switched atomically, so a handler never reads one half written.
struct Announced {
    Text texts[2];
    std::atomic<int> current{0};
    void set(const std::string& text) {
        const int next = 1 - current.load();
        texts[next].set(text);
        current.store(next);
    }
    const char* get() const { return texts[current.load()].bytes; }
};

Announced where;  // "USER1 at t = 20.000 s"
Announced note;   // "run.csv holds ..."
std::atomic<bool> in_call{false};
std::atomic<bool> watching{false};

void append(char* buffer, std::size_t size, const char* text) {
    std::size_t used = std::strlen(buffer);
    for (; *text != '\0' && used + 1 < size; ++text) buffer[used++] = *text;
    buffer[used] = '\0';
}

// "zelhost: <what> <where>[ (<cause>)]; <note>" on standard error, then the end.
[[noreturn]] void report_and_end(const char* what, const char* cause) {
    char line[1400] = "zelhost: ";
    append(line, sizeof line, what);
    if (in_call.load()) {
        append(line, sizeof line, " in ");
        append(line, sizeof line, where.get());
    }
    if (cause != nullptr) {
        append(line, sizeof line, " (");
        append(line, sizeof line, cause);
        append(line, sizeof line, ")");
    }
    if (note.get()[0] != '\0') {
        append(line, sizeof line, "; ");
        append(line, sizeof line, note.get());
    }
    append(line, sizeof line, "\n");
#if defined(_WIN32)
    _write(2, line, static_cast<unsigned>(std::strlen(line)));
#else
    [[maybe_unused]] const ssize_t written = write(2, line, std::strlen(line));
#endif
    std::_Exit(1);
}

const char* crash_subject() { return in_call.load() ? "the module crashed" : "zelhost crashed"; }

// A module that calls exit() (or a Fortran STOP) while zelhost waits for it to return.
void on_exit() {
    if (in_call.load()) report_and_end("the module ended the process", nullptr);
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
        for (int shift = 28; shift >= 0; shift -= 4) {
            const char digit[2] = {"0123456789ABCDEF"[(code >> shift) & 0xFu], '\0'};
            append(unknown, sizeof unknown, digit);
        }
        cause = unknown;
    }
    report_and_end(crash_subject(), cause);
}

void on_abort(int) { report_and_end(crash_subject(), "abort"); }

void on_interrupt(int signal_number) {
    // Not from a module call: what the run wrote so far is all there is.
    report_and_end(signal_number == SIGINT ? "interrupted" : "terminated", nullptr);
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
    report_and_end(crash_subject(), signal_cause(signal_number, info != nullptr ? info->si_code : 0));
}

void on_interrupt(int signal_number) {
    char line[700] = "zelhost: ";
    append(line, sizeof line, signal_number == SIGINT ? "interrupted" : "terminated");
    if (note.get()[0] != '\0') {
        append(line, sizeof line, "; ");
        append(line, sizeof line, note.get());
    }
    append(line, sizeof line, "\n");
    [[maybe_unused]] const ssize_t written = write(2, line, std::strlen(line));
    // Ends as the signal does, so that a shell loop stops too.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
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
}
#endif

// The watchdog of --call-timeout.
struct Watchdog {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::duration<double> limit{0.0};
    std::chrono::steady_clock::time_point deadline;
    unsigned long long call = 0;  // counts calls, so that a call ended in time is never blamed
    std::string limit_text;

    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!in_call.load()) {
                changed.wait(lock);
                continue;
            }
            const unsigned long long watched = call;
            const auto until = deadline;
            if (changed.wait_until(lock, until) == std::cv_status::timeout && in_call.load() && call == watched)
                report_and_end(("the module did not return within " + limit_text + " s").c_str(), nullptr);
        }
    }
};

Watchdog* watchdog = nullptr;

}  // namespace

void guard_module_calls(std::optional<double> call_timeout) {
    install_handlers();
    std::atexit(on_exit);
    if (!call_timeout) return;
    watchdog = new Watchdog;  // lives as long as the process, as its thread does
    watchdog->limit = std::chrono::duration<double>(*call_timeout);
    watchdog->limit_text = shortest(*call_timeout);
    watching = true;
    std::thread([] { watchdog->watch(); }).detach();
}

void guard_note(const std::string& text) { note.set(text); }

GuardedCall::GuardedCall(const char* routine, double time) {
    where.set(std::string(routine) + " at t = " + fixed(time, 3) + " s");
    if (!watching.load()) {
        in_call = true;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(watchdog->mutex);
        in_call = true;
        ++watchdog->call;
        watchdog->deadline = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(watchdog->limit);
    }
    watchdog->changed.notify_one();
}

GuardedCall::~GuardedCall() {
    if (!watching.load()) {
        in_call = false;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(watchdog->mutex);
        in_call = false;
    }
    watchdog->changed.notify_one();
}

}  // namespace zelhost
