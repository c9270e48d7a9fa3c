// Runs every workload once for callgrind, or times it when run natively; one line per
// workload on standard output: its name, its calls and the nanoseconds per call.
// --baselines only lists each workload that has a baseline, and the baseline.
//
//   zelopen_bench [--smoke | --baselines]
//
// Under callgrind, each workload's costs are dumped apart (the dump is named after the
// workload), from a zeroed count, so that nothing but the workload is in them. --smoke
// makes each measurement a few calls, to see that every workload runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "workloads.h"

#if defined(__linux__) && __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const bench::Workload& workload, long calls, long runs) {
    const Clock::time_point start = Clock::now();
    for (long run = 0; run < runs; ++run) workload.run(calls);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few rounds, each long enough for the clock: the least disturbed one.
double nanoseconds_per_call(const bench::Workload& workload, long calls) {
    long runs = 1;
    while (seconds_of(workload, calls, runs) < 0.02 && runs < (1L << 24)) runs *= 2;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) best = std::min(best, seconds_of(workload, calls, runs));
    return best * 1e9 / static_cast<double>(runs * calls);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--baselines") == 0) {
        for (const bench::Workload& workload : bench::workloads()) {
            if (workload.baseline != nullptr) std::printf("%s %s\n", workload.name, workload.baseline);
        }
        return 0;
    }
    bench::open_library();
    for (const bench::Workload& workload : bench::workloads()) {
        bench::get_ready(workload);
        const long calls = smoke ? std::min(workload.calls, 2L) : workload.calls;
        double nanoseconds = 0.0;
        if (RUNNING_ON_VALGRIND || smoke) {
            // Once unmeasured, so that lazily bound symbols and first touches are not counted.
            workload.run(calls);
            CALLGRIND_ZERO_STATS;
            workload.run(calls);
            CALLGRIND_DUMP_STATS_AT(workload.name);
        } else {
            nanoseconds = nanoseconds_per_call(workload, calls);
        }
        std::printf("%s\t%ld\t%.3f\n", workload.name, calls, nanoseconds);
        std::fflush(stdout);
    }
    return 0;
}
