#include "solver/newton.h"

#include <algorithm>
#include <cmath>

namespace zelhost {

namespace {

// A stage that does not converge in this many iterations is retried with a shorter step.
constexpr int max_newton_iterations = 12;
// A factorization serves the stages while Newton converges with it, it is at most this many
// steps old, and the step's coefficient has moved by at most this fraction since (the
// limits CVODE uses); with one matrix, a stage gets this many iterations before a new
// Jacobian is taken.
constexpr std::int64_t reuse_steps_max = 20;
constexpr double reuse_coefficient_change = 0.3;
constexpr int iterations_per_jacobian = 4;
// A stage's iteration stops once the correction it would make next, as the rate of
// convergence measured with the factorization predicts it, is below this share of the
// tolerance: the step's error control sees no further, as the best stiff solvers have it.
// The energy balance loses nothing by it: a method takes the heat into boundaries from
// the stages' equations summed, whatever Newton left of them.
constexpr double stage_share = 0.1;
constexpr double balance_share = 1e-3;
// Balancing arithmetic nodes has no step to shorten, and Newton on T^4 from far above the
// answer only closes a quarter of the gap per iteration: room for a start 1e5 times off.
constexpr int max_balance_iterations = 60;

}  // namespace

StageSolver::StageSolver(const Network& network, double tolerance, SolverCounts& counts)
    : network_(network), tolerance_(tolerance), counts_(counts), entries_(network.pattern().entries()) {
    constant.assign(network.unknowns(), 0.0);
    correction_.assign(network.unknowns(), 0.0);
    iterate_flows_.assign(network.node_count() + 1, 0.0);
    guess_.assign(network.node_count() + 1, 0.0);
}

std::optional<RunFailure> StageSolver::refresh(LinearSystem& system, const std::vector<double>& t, double time,
                                               bool from_left, double d, const std::vector<char>* balanced) {
    system.values.resize(entries_);
    network_.assemble({t, time, from_left}, d, balanced, system.values);
    ++counts_.factorizations;
    system.factored = system.lu.factorize(system.values.data());
    if (!balanced) {
        system.capacitance.resize(network_.unknowns());
        for (std::size_t u = 0; u < network_.unknowns(); ++u)
            system.capacitance[u] = network_.capacitance_at(u, t[network_.position(u)]);
    }
    system.coefficient = d;
    system.made_at_step = counts_.steps;
    system.rate = 1.0;
    system.rate_coefficient = d;
    if (system.factored) return std::nullopt;
    return RunFailure{network_.position(static_cast<std::size_t>(system.lu.failed_row())), time,
                      "the linear system of the step is singular here"};
}

// Whether the capacitances of the stage matrix are within reuse_coefficient_change of
// those at t: a table steep enough moves them as far as a change of the step does.
bool StageSolver::capacitance_held(const LinearSystem& system, const std::vector<double>& t) const {
    for (std::size_t u : network_.varying_capacitance())
        if (!(std::fabs(network_.capacitance_at(u, t[network_.position(u)]) / system.capacitance[u] - 1.0) <=
              reuse_coefficient_change))
            return false;
    return true;
}

// Newton's iteration with the system's factorization as it is, from the temperatures t
// holds. Converged when the next correction, as the measured rate of convergence predicts
// it, is below stage_share of the tolerance (the balance: its last correction below
// balance_share of it): the error left is then about that correction.
StageSolver::Solved StageSolver::iterate(LinearSystem& system, std::vector<double>& t,
                                         const std::vector<float>& heat_load, double time, bool from_left, double d,
                                         const std::vector<char>* balanced, int iterations, RunFailure& failure) {
    const std::size_t m = network_.unknowns();
    const bool balance_only = balanced != nullptr;
    const double enough = std::max((balance_only ? balance_share : stage_share) * tolerance_, 1e-10);
    if (system.rate_coefficient != d) {
        system.rate = std::max(system.rate, std::fabs(d / system.coefficient - 1.0));
        system.rate_coefficient = d;
    }
    double previous = 0.0;
    std::size_t worst = network_.position(0);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        ++counts_.iterations;
        network_.flows({t, time, from_left}, heat_load, iterate_flows_);
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = network_.position(u);
            const double residual = balance_only ? ((*balanced)[u] ? -iterate_flows_[p] : 0.0)
                                                 : network_.stored(u, t[p]) - d * iterate_flows_[p] - constant[u];
            correction_[u] = -residual;
        }
        system.lu.solve(correction_);
        double largest = 0.0;
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = network_.position(u);
            t[p] += correction_[u];
            if (!std::isfinite(t[p])) {
                failure = RunFailure{p, time, "the temperature is not a finite number"};
                return Solved::failed;
            }
            if (std::fabs(correction_[u]) > largest) largest = std::fabs(correction_[u]), worst = p;
        }
        if (iteration > 0) system.rate = std::max(0.3 * system.rate, largest / previous);
        // Growing corrections, after the first two: this matrix does not lead there.
        if (iteration > 1 && largest > 2.0 * previous) {
            failure = RunFailure{worst, time, "Newton's iteration diverges"};
            return Solved::diverging;
        }
        // The balance takes no credit for the rate: it is solved seldom, from far off.
        const double predicted = balance_only ? largest : largest * std::min(1.0, system.rate);
        if (predicted <= enough) return Solved::converged;
        previous = largest;
    }
    failure = RunFailure{worst, time, "Newton's iteration does not converge"};
    return Solved::slow;
}

// The factorization at hand serves while Newton converges with it, its coefficient is
// within 30 % of d and it is at most 20 steps old; otherwise, or when it stops converging,
// a new Jacobian is taken and factored and the stage starts again from its first guess.
std::optional<RunFailure> StageSolver::solve(LinearSystem& system, std::vector<double>& t,
                                             const std::vector<float>& heat_load, double time, bool from_left, double d,
                                             const std::vector<char>* balanced) {
    const bool balance_only = balanced != nullptr;
    guess_ = t;
    bool fresh = !(system.factored && std::fabs(d / system.coefficient - 1.0) <= reuse_coefficient_change &&
                   counts_.steps - system.made_at_step < reuse_steps_max &&
                   (balance_only || capacitance_held(system, t)));
    if (fresh)
        if (auto failure = refresh(system, t, time, from_left, d, balanced)) return failure;
    RunFailure failure;
    for (int budget = balance_only ? max_balance_iterations : max_newton_iterations; budget > 0;
         budget -= iterations_per_jacobian) {
        const Solved solved = iterate(system, t, heat_load, time, from_left, d, balanced,
                                      std::min(budget, iterations_per_jacobian), failure);
        if (solved == Solved::converged) return std::nullopt;
        // An old matrix that leads astray: start again with a new one. A new one whose
        // corrections grow, or that converges slowly, is replaced where the iteration got
        // to, as Newton's method would have it.
        if (!fresh && solved != Solved::slow) t = guess_;
        else if (solved == Solved::failed) break;
        if (auto refresh_failure = refresh(system, t, time, from_left, d, balanced)) return refresh_failure;
        fresh = true;
    }
    system.factored = false;  // what it was taken at led nowhere
    return failure;
}

}  // namespace zelhost
