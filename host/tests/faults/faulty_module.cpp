// A module whose USER1 misbehaves from t = 20 s on, in the way FAULT names. Before that it
// sets a load of 1 W on node 1, so rows are written.
//   crash        writes through a null pointer
//   exit         ends the process with status 0, as a Fortran STOP does
//   hang         never returns
//   nan_wall     writes NaN into the temperature of node 2, a boundary
//   inf_last     writes +inf into the temperature of node 1 at the last output time, t = 40 s
//   quick_exit   ends the process at once, past every handler: _exit(0), ExitProcess(0)
//   thread_exit  starts a thread that calls exit(0) while zelhost integrates, and then
//                waits in its next call for that to happen
//   failed_then_exit  leaves a load that is not a number, so the run fails; a destructor of
//                the module then ends the process with status 0
//   fork         forks (Linux), and both processes return to zelhost
//   chdir        moves to the folder folder.csv, beside the run's files
//   overrun      writes one past an array (built checked, for the sanitizer to stop)
//   spawn        at t = 0 starts a shell that says what LD_PRELOAD it was given (Linux)
//   rounding     rounds upward from then on, and flushes subnormals to zero, in its own
//                floating-point environment, which zelhost must not inherit
//   load_rounding  rounds upward and flushes subnormals to zero from its loading on, and
//                writes another load in a call that does not run in that environment
//   plain        misbehaves in no way: the twin the rounding module's run is compared with
#include <cfenv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "zelopen.h"

#include <xmmintrin.h>

#define ZELHOST_CRASH 1
#define ZELHOST_EXIT 2
#define ZELHOST_HANG 3
#define ZELHOST_NAN_WALL 4
#define ZELHOST_INF_LAST 5
#define ZELHOST_QUICK_EXIT 6
#define ZELHOST_THREAD_EXIT 7
#define ZELHOST_FAILED_THEN_EXIT 8
#define ZELHOST_FORK 9
#define ZELHOST_CHDIR 10
#define ZELHOST_OVERRUN 11
#define ZELHOST_SPAWN 12
#define ZELHOST_ROUNDING 13
#define ZELHOST_PLAIN 14
#define ZELHOST_LOAD_ROUNDING 15

namespace {
volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
volatile int past_three = 3;
int three[3];

[[noreturn]] void end_at_once() {
#if defined(_WIN32)
    ExitProcess(0);
#else
    _exit(0);
#endif
}

#if FAULT == ZELHOST_FAILED_THEN_EXIT
struct EndsTheProcessWhenUnloaded {
    ~EndsTheProcessWhenUnloaded() { end_at_once(); }
} ends_the_process_when_unloaded;
#endif
#if FAULT == ZELHOST_LOAD_ROUNDING
constexpr unsigned flush_to_zero = 0x8040;  // flush to zero, denormals are zero
struct RoundsUpwardOnceLoaded {
    RoundsUpwardOnceLoaded() {
        std::fesetround(FE_UPWARD);
        _mm_setcsr(_mm_getcsr() | flush_to_zero);
    }
} rounds_upward_once_loaded;

bool in_own_environment() {
    return std::fegetround() == FE_UPWARD && (_mm_getcsr() & flush_to_zero) == flush_to_zero;
}
#endif
}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double* time, void*, void*,
                      zel_int*, void*, void*, void*, void*, void*, void*, void*) {
    (void)t;
    q[0] = 1.0f;
#if FAULT == ZELHOST_LOAD_ROUNDING
    if (!in_own_environment()) q[0] = 5.0f;
#endif
#if FAULT == ZELHOST_SPAWN
    if (*time == 0.0) std::system("echo \"a child sees LD_PRELOAD=[$LD_PRELOAD]\"");
#elif FAULT == ZELHOST_INF_LAST
    if (*time >= 40.0) t[0] = std::numeric_limits<zel_double>::infinity();
#endif
    if (*time < 20.0) return;
#if FAULT == ZELHOST_CRASH
    *nowhere = 1;
#elif FAULT == ZELHOST_EXIT
    std::exit(0);
#elif FAULT == ZELHOST_HANG
    while (forever) {
    }
#elif FAULT == ZELHOST_ROUNDING
    std::fesetround(FE_UPWARD);
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
#elif FAULT == ZELHOST_NAN_WALL
    t[1] = std::numeric_limits<zel_double>::quiet_NaN();
#elif FAULT == ZELHOST_QUICK_EXIT
    end_at_once();
#elif FAULT == ZELHOST_THREAD_EXIT
    static bool started = false;
    if (!started) {
        started = true;
        std::thread([] { std::exit(0); }).detach();
        return;
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#elif FAULT == ZELHOST_FAILED_THEN_EXIT
    q[0] = std::numeric_limits<zel_real>::quiet_NaN();
#elif FAULT == ZELHOST_FORK
    static bool forked = false;
    if (!forked) {
        forked = true;
        fork();
    }
#elif FAULT == ZELHOST_CHDIR
    static bool moved = false;
    if (!moved) {
        moved = true;
#if defined(_WIN32)
        if (_chdir("folder.csv") != 0) std::abort();
#else
        if (chdir("folder.csv") != 0) std::abort();
#endif
    }
#elif FAULT == ZELHOST_OVERRUN
    three[past_three] = 1;
#endif
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {}
