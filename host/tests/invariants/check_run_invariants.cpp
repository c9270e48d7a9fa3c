// check_run_invariants STATUS PRINTED -- ZELHOST-ARGUMENTS...
// Checks the invariants of a zelhost run that just ended with exit status STATUS, having
// printed the file PRINTED on standard output, run with ZELHOST-ARGUMENTS from the current
// folder. Prints each broken invariant and exits with 1 when there is one.
#include "tests/invariants/run_invariants.h"

#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Empty for what is not a regular file: a run may have left nothing, or been refused a folder.
std::string whole_file(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ignored)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[3]) != "--") {
        std::fputs("usage: check_run_invariants STATUS PRINTED -- ZELHOST-ARGUMENTS...\n", stderr);
        return 2;
    }
    zelhost::FinishedRun run;
    run.status = std::atoi(argv[1]);
    run.printed = whole_file(argv[2]);
    run.arguments.assign(argv + 4, argv + argc);
    const zelhost::ParsedOptions parsed = zelhost::parse_options(run.arguments);
    if (parsed.options && parsed.options->csv != "-") run.csv = whole_file(parsed.options->csv);
    const std::vector<std::string> broken = zelhost::broken_invariants(run);
    for (const std::string& problem : broken) std::printf("broken invariant: %s\n", problem.c_str());
    return broken.empty() ? 0 : 1;
}
