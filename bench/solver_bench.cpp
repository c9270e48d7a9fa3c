// The stand-in host's solver on generated chains of nodes: wall clock per simulated hour
// as the model grows, and against the explicit scheme zelhost had before at equal
// accuracy. Prints Markdown tables; --smoke runs small models briefly, to check the chain.
//
// The chain is the network of bench/report.py's generated model: a boundary at -60 degC,
// then nodes of 100 J/K at 0 degC, each tied to the next by 1 W/K, sampled every 10 s.
#include "model/model.h"
#include "solver/solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zelhost;

constexpr double output_step = 10.0;

Model chain(std::size_t nodes, double tolerance) {
    Model model;
    Node wall;
    wall.name = "n0";
    wall.boundary = true;
    wall.initial_temperature = -60.0;
    wall.boundary_temperature = Profile::constant(-60.0);
    model.nodes.push_back(wall);
    for (std::size_t i = 1; i <= nodes; ++i) {
        Node node;
        node.name = "n" + std::to_string(i);
        node.capacitance = 100.0;
        model.nodes.push_back(node);
        model.conductors.push_back({i - 1, i, 1.0});
    }
    model.run.tolerance = tolerance;
    return model;
}

// The explicit scheme zelhost used before, kept here as the baseline: Heun with sub-steps
// of a quarter of the smallest C_i / sum_j G_ij (conduction only, as the chain needs), or
// of a smaller fraction, for more accuracy.
struct Explicit {
    Explicit(const Model& model, double fraction) : model(model), fraction(fraction) {
        coupling.assign(model.nodes.size() + 1, 0.0);
        for (const LinearConductor& c : model.conductors) {
            coupling[c.a + 1] += c.conductance;
            coupling[c.b + 1] += c.conductance;
        }
    }
    void rates(const std::vector<double>& t, std::vector<double>& rate) const {
        std::fill(rate.begin(), rate.end(), 0.0);
        for (const LinearConductor& c : model.conductors) {
            const double flow = c.conductance * (t[c.a + 1] - t[c.b + 1]);
            rate[c.a + 1] -= flow;
            rate[c.b + 1] += flow;
        }
        for (std::size_t p = 1; p < rate.size(); ++p)
            rate[p] = model.nodes[p - 1].boundary ? 0.0 : rate[p] / model.nodes[p - 1].capacitance;
    }
    void advance_to(State& state, double end) {
        const std::size_t size = state.temperature.size();
        rate1.resize(size), rate2.resize(size), predicted.resize(size);
        while (state.time < end) {
            const double remaining = end - state.time;
            double h = std::numeric_limits<double>::infinity();
            for (std::size_t p = 1; p < size; ++p)
                if (!model.nodes[p - 1].boundary && coupling[p] > 0.0)
                    h = std::min(h, fraction * model.nodes[p - 1].capacitance / coupling[p]);
            bool last = false;
            if (!(h < remaining)) {
                h = remaining;
                last = true;
            } else if (h > 0.5 * remaining) {
                h = 0.5 * remaining;
            }
            rates(state.temperature, rate1);
            for (std::size_t p = 1; p < size; ++p) predicted[p] = state.temperature[p] + h * rate1[p];
            rates(predicted, rate2);
            for (std::size_t p = 1; p < size; ++p) state.temperature[p] += 0.5 * h * (rate1[p] + rate2[p]);
            state.time = last ? end : state.time + h;
        }
    }
    const Model& model;
    double fraction;
    std::vector<double> coupling, rate1, rate2, predicted;
};

struct Result {
    double seconds = std::numeric_limits<double>::infinity();  // best of the rounds
    SolverCounts counts;
    std::vector<std::vector<double>> samples;  // temperatures at each output time, when kept
};

// Runs the model for `hours` of model time with zelhost's solver, or with the explicit
// one at this fraction of its stability limit (0: not).
Result run(const Model& model, double hours, double explicit_fraction, int rounds, bool keep) {
    Result result;
    const auto outputs = static_cast<std::int64_t>(hours * 3600.0 / output_step + 0.5);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<double>> samples;
        Solver solver(model, model.run.tolerance);
        Explicit old(model, explicit_fraction);
        State state = solver.initial_state();
        const auto started = std::chrono::steady_clock::now();
        for (std::int64_t k = 1; k <= outputs; ++k) {
            const double t = output_step * static_cast<double>(k);
            if (explicit_fraction > 0.0)
                old.advance_to(state, t);
            else if (auto failure = solver.advance_to(state, t))
                std::fprintf(stderr, "%s\n", failure->message(model).c_str());
            if (keep) samples.push_back(state.temperature);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (took.count() < result.seconds) {
            result.seconds = took.count();
            result.counts = solver.counts();
            result.samples = std::move(samples);
        }
    }
    return result;
}

double largest_difference(const Result& a, const Result& b) {
    double largest = 0.0;
    for (std::size_t k = 0; k < a.samples.size(); ++k)
        for (std::size_t p = 1; p < a.samples[k].size(); ++p)
            largest = std::max(largest, std::fabs(a.samples[k][p] - b.samples[k][p]));
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::size_t small = smoke ? 1000 : 10000;
    const double hours = smoke ? 0.05 : 1.0;
    const int rounds = smoke ? 1 : 3;

    std::printf("Growth: ms of wall clock per simulated hour, default tolerance (%g K), best of %d\n\n",
                default_tolerance, rounds);
    std::printf("| nodes | ms per simulated hour | steps | factorizations | ratio to %zu nodes |\n", small);
    std::printf("|---|---|---|---|---|\n");
    double base = 0.0;
    for (std::size_t nodes : {small, 10 * small}) {
        const Result r = run(chain(nodes, default_tolerance), hours, 0.0, rounds, false);
        const double per_hour = 1e3 * r.seconds / hours;
        if (base == 0.0) base = per_hour;
        std::printf("| %zu | %.2f | %lld | %lld | %.2f |\n", nodes, per_hour, static_cast<long long>(r.counts.steps),
                    static_cast<long long>(r.counts.factorizations), per_hour / base);
    }

    // Accuracy against a run converged far below anything shown.
    const Result reference = run(chain(small, 1e-10), hours, 0.0, 1, true);
    std::printf("\nAgainst the explicit scheme, %zu nodes, %g h; error: the largest difference from a run at "
                "tolerance 1e-10 K, over every node and output time\n\n",
                small, hours);
    std::printf("| solver | setting | largest error (K) | ms per simulated hour | steps |\n");
    std::printf("|---|---|---|---|---|\n");
    double default_error = 0.0;
    for (double tolerance : {default_tolerance, 1e-2, 1e-4}) {
        const Result r = run(chain(small, tolerance), hours, 0.0, rounds, true);
        const double error = largest_difference(r, reference);
        if (tolerance == default_tolerance) default_error = error;
        std::printf("| TR-BDF2 | tolerance %g K | %.2e | %.2f | %lld |\n", tolerance, error, 1e3 * r.seconds / hours,
                    static_cast<long long>(r.counts.steps));
    }
    // The explicit scheme as it was, then with its sub-steps shortened until it is as
    // accurate as the default tolerance.
    for (double fraction = 0.25; fraction > 1e-3; fraction /= 2.0) {
        const Result r = run(chain(small, 1.0), hours, fraction, rounds, true);
        const double error = largest_difference(r, reference);
        std::printf("| explicit Heun (before) | sub-step %g of the limit | %.2e | %.2f | - |\n", fraction / 0.25 * 0.25,
                    error, 1e3 * r.seconds / hours);
        if (error <= default_error) break;
    }
    return 0;
}
