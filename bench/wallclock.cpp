// The workloads timed with Google Benchmark: one benchmark per workload, in the workloads'
// order, so that those that need empty slots run before the first binding. Each reports
// its calls as items, so items_per_second gives the time of one call.
#include <benchmark/benchmark.h>

#include "workloads.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::open_library();
    for (const bench::Workload& workload : bench::workloads()) {
        benchmark::RegisterBenchmark(workload.name, [&workload](benchmark::State& state) {
            bench::get_ready(workload);
            for (auto _ : state) workload.run(workload.calls);
            state.SetItemsProcessed(state.iterations() * workload.calls);
        });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
