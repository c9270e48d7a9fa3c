// zelhost beside CVODE and IDA on the networks of networks.h. bench/peers.py runs it once
// per solver, network and tolerance, each run its own process so that its peak memory is
// its own, and reads the one JSON line each run prints.
//
//   network_bench write FAMILY NODES MODEL.toml [--tables]
//                                                      the network as zelhost's model file,
//                                                      with its entries in CSV tables beside it
//   network_bench read MODEL.toml                     reading alone: time and peak memory
//   network_bench zelhost MODEL.toml TOLERANCE [--save F] [--reference F]
//   network_bench cvode|ida FAMILY NODES TOLERANCE [--save F] [--reference F]
//   network_bench agree                               small networks: every side agrees
//   network_bench factor MODEL.toml                   the solver's sparse L D U alone: the
//                                                      best time of a factorization and a solve
//
// zelhost reads the model file, as the program does, and steps its solver from output
// time to output time, as the program's run does (no module is loaded: these models have
// no user subroutines). The peers take the generated model itself. --save writes every
// node's temperature at each output time after 0; --reference reads such a file and the
// run reports its largest difference from it over the nodes solved for.
#include "networks.h"
#include "sundials_peers.h"

#include "model/read_model.h"
#include "solver/solver.h"
#include "solver/sparse_ldu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zelhost;
using namespace zelbench;
// Times are the process's CPU time: every side runs on one thread, and on a machine shared
// with builds the wall clock measures the others' load as much as the run.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec + 1e-9 * t.tv_nsec;
    }
};

double seconds_since(double start) { return Clock::now() - start; }

// The peak resident memory of this program: VmHWM, not getrusage's maxrss, which also
// counts what the process held before exec (the whole of a Python parent, forked).
double peak_megabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;  // kB
    return 0.0;
}

// Temperatures by node index, one row per output time, streamed so that neither side
// holds more than one row of it.
class Outputs {
public:
    Outputs(const Model& model, const std::string& save, const std::string& reference) : row_(model.nodes.size()) {
        for (const Node& node : model.nodes) solved_.push_back(!node.boundary);
        if (!save.empty() && !(save_ = std::fopen(save.c_str(), "wb"))) fail("cannot write " + save);
        if (!reference.empty() && !(reference_ = std::fopen(reference.c_str(), "rb"))) fail("cannot read " + reference);
    }
    ~Outputs() {
        if (save_) std::fclose(save_);
        if (reference_) std::fclose(reference_);
    }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    void take(const double* temperature) {
        if (save_) std::fwrite(temperature, sizeof(double), row_.size(), save_);
        if (!reference_) return;
        if (std::fread(row_.data(), sizeof(double), row_.size(), reference_) != row_.size())
            fail("the reference has fewer rows or nodes than this run");
        for (std::size_t i = 0; i < row_.size(); ++i)
            if (solved_[i]) max_error_ = std::max(max_error_, std::fabs(temperature[i] - row_[i]));
    }
    bool compared() const { return reference_ != nullptr; }
    double max_error() const { return max_error_; }

    [[noreturn]] static void fail(const std::string& message) {
        std::fprintf(stderr, "network_bench: %s\n", message.c_str());
        std::exit(2);
    }

private:
    std::vector<double> row_;
    std::vector<bool> solved_;
    std::FILE* save_ = nullptr;
    std::FILE* reference_ = nullptr;
    double max_error_ = 0.0;
};

struct Result {
    std::string solver;
    std::size_t nodes = 0, couplings = 0;
    double tolerance = 0.0, read_seconds = 0.0, seconds = 0.0;
    double setup_seconds = 0.0;  // of seconds: the solver's own set-up, before its first step
    std::int64_t steps = 0, rejected = 0, factorizations = 0, iterations = 0;
    std::optional<double> max_error;
    std::string failure;

    void print() const {
        char error[32] = "null";
        if (max_error) std::snprintf(error, sizeof error, "%.6e", *max_error);
        const std::string error_text = error;
        std::string json_text;  // SUNDIALS' and zelhost's messages, quotes and all
        for (char c : failure) json_text += c == '"' || c == '\\' ? '\'' : c;
        std::printf("{\"solver\": \"%s\", \"nodes\": %zu, \"couplings\": %zu, \"tolerance\": %g, \"read_seconds\": %.4f, "
                    "\"seconds\": %.4f, \"setup_seconds\": %.4f, \"steps\": %lld, \"rejected\": %lld, \"factorizations\": %lld, \"iterations\": %lld, "
                    "\"max_error\": %s, \"peak_mb\": %.1f, \"failure\": \"%s\"}\n",
                    solver.c_str(), nodes, couplings, tolerance, read_seconds, seconds, setup_seconds, static_cast<long long>(steps),
                    static_cast<long long>(rejected), static_cast<long long>(factorizations), static_cast<long long>(iterations),
                    error_text.c_str(), peak_megabytes(), json_text.c_str());
    }
};

std::size_t solved_nodes(const Model& model) {
    std::size_t n = 0;
    for (const Node& node : model.nodes) n += !node.boundary;
    return n;
}

// The step method as the solver chooses it, or one alone as ZELHOST_BENCH_METHOD names it
// (tr-bdf2, esdirk4), to set them side by side.
StepMethodChoice method_choice() {
    const char* named = std::getenv("ZELHOST_BENCH_METHOD");
    const std::string method = named ? named : "";
    if (method == "tr-bdf2") return StepMethodChoice::tr_bdf2;
    if (method == "esdirk4") return StepMethodChoice::esdirk4;
    return StepMethodChoice::by_tolerance;
}

// The program's run without the module: the solver stepped from output time to output time.
std::string run_zelhost(const Model& model, Outputs& outputs, Result& result) {
    const auto start = Clock::now();
    Solver solver(model, model.run.tolerance, method_choice());
    State state = solver.initial_state();
    result.setup_seconds = seconds_since(start);
    const std::int64_t last = output_step_count(model.run);
    for (std::int64_t k = 1; k <= last; ++k) {
        if (auto failure = solver.advance_to(state, output_time(model.run, k))) return failure->message(model);
        outputs.take(&state.temperature[1]);
    }
    result.seconds = seconds_since(start);
    result.steps = solver.counts().steps;
    result.rejected = solver.counts().rejected;
    result.factorizations = solver.counts().factorizations;
    result.iterations = solver.counts().iterations;
    return {};
}

std::string run_peer(const Model& model, Peer peer, Outputs& outputs, Result& result) {
    const auto start = Clock::now();
    PeerCounts counts;
    const std::string failure = solve_with_peer(
        model, peer, model.run.tolerance, [&](double, const std::vector<double>& t) { outputs.take(t.data()); }, counts);
    result.seconds = seconds_since(start);
    result.steps = counts.steps;
    result.rejected = counts.error_failures + counts.newton_failures;
    result.factorizations = counts.setups;
    result.iterations = counts.iterations;
    return failure;
}

double number_argument(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end || !(value > 0.0)) Outputs::fail(std::string("not a positive number: ") + text);
    return value;
}

Family family_argument(const char* text) {
    if (auto family = family_named(text)) return *family;
    Outputs::fail(std::string("no family ") + text);
}

// The temperatures of one side at each output time, by node index.
using Trajectory = std::vector<std::vector<double>>;

Trajectory zelhost_trajectory(const Model& model) {
    Trajectory rows;
    Solver solver(model, model.run.tolerance, method_choice());
    State state = solver.initial_state();
    for (std::int64_t k = 1; k <= output_step_count(model.run); ++k) {
        if (auto failure = solver.advance_to(state, output_time(model.run, k)))
            Outputs::fail("zelhost: " + failure->message(model));
        rows.emplace_back(state.temperature.begin() + 1, state.temperature.end());
    }
    return rows;
}

Trajectory peer_trajectory(const Model& model, Peer peer, double tolerance) {
    Trajectory rows;
    PeerCounts counts;
    const std::string failure =
        solve_with_peer(model, peer, tolerance, [&](double, const std::vector<double>& t) { rows.push_back(t); }, counts);
    if (!failure.empty()) Outputs::fail(failure);
    return rows;
}

double largest_difference(const Trajectory& a, const Trajectory& b) {
    double largest = a.size() == b.size() ? 0.0 : INFINITY;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        for (std::size_t i = 0; i < a[k].size(); ++i) largest = std::max(largest, std::fabs(a[k][i] - b[k][i]));
    return largest;
}

// Small networks of every family, through zelhost's model file on one side and straight
// to the peers on the other: tight runs of both must agree far below the tolerances the
// benchmark measures at, or the two sides do not solve the same equations.
int agree() {
    constexpr double zelhost_tolerance = 1e-8, peer_tolerance = 1e-10, agreement = 1e-5;
    int failures = 0;
    for (const char* name : {"plate", "stiff_plate", "chain", "enclosure", "random"}) {
        const Family family = *family_named(name);
        const Model generated = generate_network(family, 40);
        std::ostringstream file;
        write_model_toml(generated, file);
        ReadResult read = parse_model(file.str(), std::string(name) + ".toml");
        if (!read.ok()) Outputs::fail("the generated model does not read back: " + read.error.to_string());
        Model model = std::move(*read.model);
        model.run.tolerance = zelhost_tolerance;
        const Trajectory zelhost = zelhost_trajectory(model);
        for (Peer peer : {Peer::cvode, Peer::ida}) {
            if (peer == Peer::cvode && family == Family::chain) continue;  // arithmetic nodes: IDA only
            const double difference = largest_difference(zelhost, peer_trajectory(generated, peer, peer_tolerance));
            const bool ok = difference < agreement;
            failures += !ok;
            std::printf("%-12s %zu nodes: zelhost at %g K and %s at %g K differ by at most %.2e K%s\n", name,
                        solved_nodes(model), zelhost_tolerance, peer == Peer::cvode ? "CVODE" : "IDA", peer_tolerance,
                        difference, ok ? "" : "  ** more than 1e-5 K **");
        }
    }
    return failures ? 1 : 0;
}

// A matrix of the stages' kind, C + d (slopes of the couplings) with d = 10 s at the initial
// temperatures, on the pattern the solver makes, factored and solved in turn: the best of
// several, as the run's totals mix them with everything else.
int factor(const std::string& file) {
    ReadResult read = read_model(file);
    if (!read.ok()) Outputs::fail(read.error.to_string());
    const Model& model = *read.model;
    constexpr double d = 10.0;
    std::vector<int> unknown(model.nodes.size(), -1);
    int n = 0;
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (!model.nodes[i].boundary) unknown[i] = n++;
    struct Slope {
        std::size_t a, b;
        double by_a, by_b;
    };
    std::vector<Slope> slopes;
    for (const LinearConductor& c : model.conductors) slopes.push_back({c.a, c.b, c.conductance, c.conductance});
    for (const RadiativeConductor& r : model.radiation) {
        const double ta = model.nodes[r.a].initial_temperature + celsius_to_kelvin;
        const double tb = model.nodes[r.b].initial_temperature + celsius_to_kelvin;
        slopes.push_back({r.a, r.b, 4.0 * r.conductance() * ta * ta * ta, 4.0 * r.conductance() * tb * tb * tb});
    }
    const SymmetricPattern pattern = symmetric_pattern(n, [&](const auto& visit) {
        for (const Slope& s : slopes)
            if (unknown[s.a] >= 0 && unknown[s.b] >= 0) visit(unknown[s.a], unknown[s.b]);
    });
    std::vector<double> values(pattern.entries(), 0.0);
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (unknown[i] >= 0) values[pattern.slot(unknown[i], unknown[i])] += model.nodes[i].capacitance;
    for (const Slope& s : slopes) {
        const int a = unknown[s.a], b = unknown[s.b];
        if (a >= 0) values[pattern.slot(a, a)] += d * s.by_a;
        if (b >= 0) values[pattern.slot(b, b)] += d * s.by_b;
        if (a >= 0 && b >= 0) {
            values[pattern.slot(a, b)] -= d * s.by_b;
            values[pattern.slot(b, a)] -= d * s.by_a;
        }
    }
    SparseLdu lu;
    if (!lu.analyze(n, pattern.column_start.data(), pattern.row.data(), factor_entries_max))
        Outputs::fail("the factor would hold more than the solver's limit");
    double factor_seconds = INFINITY, solve_seconds = INFINITY;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int round = 0; round < 10; ++round) {
        double start = Clock::now();
        if (!lu.factorize(values.data())) Outputs::fail("a pivot is zero");
        factor_seconds = std::min(factor_seconds, seconds_since(start));
        for (int solve = 0; solve < 5; ++solve) {
            for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 1.0 + 1e-3 * i;
            start = Clock::now();
            lu.solve(x);
            solve_seconds = std::min(solve_seconds, seconds_since(start));
        }
    }
    std::printf("{\"nodes\": %d, \"factor_entries\": %zu, \"factor_seconds\": %.6f, \"solve_seconds\": %.6f}\n", n,
                lu.factor_entries(), factor_seconds, solve_seconds);
    return 0;
}

int usage() {
    std::fputs("usage: network_bench write FAMILY NODES MODEL.toml [--tables]\n"
               "       network_bench read MODEL.toml\n"
               "       network_bench zelhost MODEL.toml TOLERANCE [--save FILE] [--reference FILE]\n"
               "       network_bench cvode|ida FAMILY NODES TOLERANCE [--save FILE] [--reference FILE]\n"
               "       network_bench agree\n"
               "       network_bench factor MODEL.toml\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "agree") return agree();
    if (args.size() == 2 && args[0] == "factor") return factor(args[1]);
    if ((args.size() == 4 || (args.size() == 5 && args[4] == "--tables")) && args[0] == "write") {
        const Model model = generate_network(family_argument(argv[2]), number_argument(argv[3]));
        if (args.size() == 5) {
            if (!write_model_tables(model, args[3])) Outputs::fail("cannot write " + args[3] + " and its tables");
            return 0;
        }
        std::ofstream out(args[3], std::ios::binary);
        write_model_toml(model, out);
        out.close();
        if (!out) Outputs::fail("cannot write " + args[3]);
        return 0;
    }
    if (args.size() == 2 && args[0] == "read") {
        // The model read and nothing else: what reading costs in time and memory.
        const auto start = Clock::now();
        ReadResult read = read_model(args[1]);
        const double seconds = seconds_since(start);
        if (!read.ok()) Outputs::fail(read.error.to_string());
        std::printf("{\"read_seconds\": %.4f, \"nodes\": %zu, \"peak_mb\": %.1f}\n", seconds, read.model->nodes.size(),
                    peak_megabytes());
        return 0;
    }
    const bool zelhost = !args.empty() && args[0] == "zelhost";
    const std::size_t fixed = zelhost ? 3 : 4;
    if (args.size() < fixed || (!zelhost && args[0] != "cvode" && args[0] != "ida")) return usage();
    std::string save, reference;
    for (std::size_t i = fixed; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        if (args[i] == "--save")
            save = args[i + 1];
        else if (args[i] == "--reference")
            reference = args[i + 1];
        else
            return usage();
    }

    Result result;
    result.solver = args[0];
    result.tolerance = number_argument(argv[fixed]);
    const auto start = Clock::now();
    Model model;
    if (zelhost) {
        ReadResult read = read_model(args[1]);
        if (!read.ok()) Outputs::fail(read.error.to_string());
        model = std::move(*read.model);
    } else {
        model = generate_network(family_argument(argv[2]), number_argument(argv[3]));
    }
    result.read_seconds = seconds_since(start);
    model.run.tolerance = result.tolerance;
    result.nodes = solved_nodes(model);
    result.couplings = model.conductors.size() + model.radiation.size();
    Outputs outputs(model, save, reference);
    result.failure = zelhost ? run_zelhost(model, outputs, result)
                             : run_peer(model, args[0] == "cvode" ? Peer::cvode : Peer::ida, outputs, result);
    if (outputs.compared()) result.max_error = outputs.max_error();
    result.print();
    return result.failure.empty() ? 0 : 1;
}
