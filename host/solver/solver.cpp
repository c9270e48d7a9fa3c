#include "solver/solver.h"

#include "solver/couplings.h"
#include "solver/sparse_ldu.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace zelhost {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// TR-BDF2 with gamma = 2 - sqrt(2): both stages then share the coefficient gamma h / 2
// of f, so they share one matrix C - d J. sqrt is correctly rounded everywhere.
const double gamma_ = 2.0 - std::sqrt(2.0);
const double bdf_new = 1.0 / (gamma_ * (2.0 - gamma_));                          // of y_gamma
const double bdf_old = (1.0 - gamma_) * (1.0 - gamma_) / (gamma_ * (2.0 - gamma_));  // of y_n
// The local error is k h^3 y''', with k = (-3 gamma^2 + 4 gamma - 2) / (12 (2 - gamma)).
const double error_constant =
    std::fabs((-3.0 * gamma_ * gamma_ + 4.0 * gamma_ - 2.0) / (12.0 * (2.0 - gamma_)));

constexpr double safety = 0.9;
constexpr double max_growth = 5.0;
constexpr double max_shrink = 0.2;
// A stage that does not converge in this many iterations is retried with a shorter step.
constexpr int max_newton_iterations = 12;
// A node whose time constant, its capacitance over the slope of its flows, is below this
// fraction of the step's coefficient d = gamma h / 2 settles within the step's first
// instants (see settle_negligible_nodes).
constexpr double negligible_time_constant = 1e-6;
// Such a node is settled when its flows are off balance by more than this fraction of the
// tolerance, in kelvin.
constexpr double settled_within = 1e-2;
// Rounds of settling at one step's start (see settle_negligible_nodes); what is left off
// balance after them the step's own error control sees.
constexpr int settling_rounds_max = 6;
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
// The energy balance loses nothing by it: the heat into boundaries is taken from the
// stages' equations summed, whatever Newton left of them (see try_step).
constexpr double stage_share = 0.1;
constexpr double balance_share = 1e-3;
// The error control's proposal to grow the step by at most this is not taken: the step,
// and with it the factorization, are kept.
constexpr double hold_growth_max = 1.2;
// Balancing arithmetic nodes has no step to shorten, and Newton on T^4 from far above the
// answer only closes a quarter of the gap per iteration: room for a start 1e5 times off.
constexpr int max_balance_iterations = 60;

double cube(double x) { return x * x * x; }

// The cube root by Newton's method on +, -, *, / alone: libm's cbrt and pow may round
// differently from one C run time to the next, and the step size reaches the CSV.
// Only for step control, where a few digits do; x must lie in [1/512, 512].
double cube_root(double x) {
    double scale = 1.0, y = x;
    for (int i = 0; i < 3 && y > 8.0; ++i) y /= 8.0, scale *= 2.0;
    for (int i = 0; i < 3 && y < 1.0; ++i) y *= 8.0, scale /= 2.0;
    double r = 1.5;  // y in [1, 8): root in [1, 2)
    for (int i = 0; i < 6; ++i) r -= (r * r * r - y) / (3.0 * r * r);
    return r * scale;
}

// How much the next step may grow or shrink, from the last error estimate: the local
// error goes with h^3. An error of 0 (or so small that the ratio overflows) lets the step
// grow as far as it may; an estimate that is not a number shrinks it as far.
double step_factor(double error, double tolerance) {
    if (std::isnan(error)) return max_shrink;
    const double ratio = tolerance / error;
    // Beyond these the factor is clamped anyway (both within cube_root's range).
    const double grows_fully = cube(max_growth / safety), shrinks_fully = cube(max_shrink / safety);
    if (!(ratio < grows_fully)) return max_growth;
    if (!(ratio > shrinks_fully)) return max_shrink;
    return std::min(max_growth, std::max(max_shrink, safety * cube_root(ratio)));
}

double library_load_power(const std::vector<float>& heat_load) {
    double power = 0.0;
    for (std::size_t p = 1; p < heat_load.size(); ++p) power += static_cast<double>(heat_load[p]);
    return power;
}

struct TimedLoad {
    std::size_t position = 0;
    const Profile* power = nullptr;
};

struct Boundary {
    std::size_t position = 0;
    const Profile* temperature = nullptr;
};

}  // namespace

std::string RunFailure::message(const Model& model) const {
    if (position == 0) return "the network: " + cause;
    const std::string name = position >= 1 && position <= model.nodes.size() ? model.nodes[position - 1].name : "?";
    return "node '" + name + "' at t = " + shortest(time) + " s: " + cause;
}

namespace {

// A matrix on the network's pattern and its factorization, kept while it serves: for the
// stages C - d J, with J the Jacobian of the flows at some recent temperatures and d the
// coefficient it was made with; for balancing, -J on the balanced rows.
struct LinearSystem {
    std::vector<double> values;  // in the order of the pattern
    SparseLdu lu;
    bool factored = false;
    double coefficient = 0.0;           // d
    std::int64_t made_at_step = 0;      // the accepted steps when it was made
    // Newton's convergence rate measured with it (the ratio of successive corrections),
    // carried from stage to stage and step to step, and the coefficient it was measured at.
    // At another coefficient d, a stiff node's error shrinks by |d / coefficient - 1| an
    // iteration however good the Jacobian, so the rate carried there is at least that.
    double rate = 1.0;
    double rate_coefficient = 0.0;
    // By unknown, for the stages: the capacitance the matrix was made with.
    std::vector<double> capacitance;
};

// What some of Newton's iterations with one matrix came to: converged; slow (shrinking
// corrections, not yet small enough); diverging (growing corrections); failed (a
// temperature that is not a number).
enum class Solved { converged, slow, diverging, failed };

}  // namespace

struct Solver::Impl {
    std::size_t node_count = 0;
    std::vector<std::size_t> unknown;    // by position: index among the unknowns, or none
    std::vector<std::size_t> position;   // by unknown
    std::vector<double> capacitance;     // by unknown; 0 for an arithmetic node
    std::vector<const TemperatureTable*> capacitance_tables;  // by unknown; none for a constant
    std::vector<double> lowest_capacitance;  // by unknown: the least its table reaches
    std::vector<std::size_t> table_unknowns;  // those with a capacitance table
    std::vector<char> arithmetic;        // by unknown
    bool any_arithmetic = false;
    // By unknown: what a balance-only solve balances: the arithmetic nodes, and the nodes of
    // negligible capacitance while they settle.
    std::vector<char> balancing;
    std::vector<double> self_slope;      // by unknown: -d f / d T of its own temperature, W/K
    // By unknown: the magnitudes of the couplings' slopes summed, those that are constants and
    // those that are a multiple of the node's cube in kelvin; above self_slope by far more
    // than rounding.
    std::vector<double> slope_bound_constant, slope_bound_of_cube;
    std::vector<double> constant_load;   // by position
    double constant_load_total = 0.0;
    std::vector<TimedLoad> timed_loads;
    std::vector<Boundary> boundaries;
    std::vector<const Profile*> tables;  // every profile with breakpoints
    Couplings couplings;
    std::vector<std::uint32_t> diagonal;  // by unknown: its diagonal entry among the values
    std::vector<double> initial;         // by position
    double tolerance = default_tolerance;
    bool too_wide = false;  // the factor would be too big: nothing past the pattern is made

    LinearSystem stages, balance;
    // Those of the steps to sampled times, which the run's own steps never see.
    LinearSystem sample_stages, sample_balance;
    SolverCounts counts;
    AcceptedStepObserver step_observer;
    double proposed_step = 0.0;  // what the error control proposes next; 0 before the first
    std::vector<float> balanced_for;  // the library's loads the arithmetic nodes were last balanced with

    // By position: temperatures at the step's start, its intermediate stage and its end;
    // flows at the start, and those of the iterate Newton is at.
    std::vector<double> start, stage, end, start_flows, iterate_flows;
    std::vector<double> guess;  // by position: where a stage's iteration started
    // The run's last accepted step, whose stages extrapolated give the next step's first
    // guesses: its times and temperatures at its start, stage and end, and the library's
    // loads over it. Not valid before the first step, past a breakpoint of a table (the
    // solution's history is not smooth there) nor when the module wrote anything since.
    struct History {
        bool valid = false;
        double t0 = 0.0, tg = 0.0, t1 = 0.0;
        std::vector<double> y0, yg, y1;  // by position
        std::vector<float> heat_load;
    } history;
    std::vector<double> unsettled;  // by position: temperatures before nodes of negligible capacitance settled
    // By unknown, while groups of such nodes are found: a union-find forest of the marked
    // ones, and at each group's root its capacitance and the slope of the couplings leaving it.
    std::vector<std::size_t> group;
    std::vector<double> group_capacitance, group_exit;
    // By unknown: the constant side of a stage's equation; the residual, solved in place
    // into Newton's correction; the error estimate.
    std::vector<double> stage_constant, correction, error_estimate;

    explicit Impl(const Model& model);
    // Calls visit(coupling, slots, exchange) for every coupling at temperatures t.
    template <class Visit>
    void each_exchange(const std::vector<double>& t, Visit visit) const {
        couplings.each_exchange(t, visit);
    }
    // The stages balance a node's stored heat E(T), the integral of its capacitance from
    // 0 degC, rather than C dT: whatever C does with T, the heat stored is then exactly
    // what flowed in. A constant's E is C T; this is the sum of weight E(t) over the terms,
    // written C (sum of weight t) for a constant, as its stages always were.
    struct Term {
        double weight, t;
    };
    double stored(std::size_t u, std::initializer_list<Term> terms) const {
        const TemperatureTable* table = capacitance_tables[u];
        const auto of = [&](const Term& term) { return term.weight * (table ? table->integral(term.t) : term.t); };
        double sum = of(*terms.begin());
        for (const Term* term = terms.begin() + 1; term != terms.end(); ++term) sum += of(*term);
        return table ? sum : capacitance[u] * sum;
    }
    double stored(std::size_t u, double t) const {
        return capacitance_tables[u] ? capacitance_tables[u]->integral(t) : capacitance[u] * t;
    }
    // d E / d T.
    double capacitance_at(std::size_t u, double t) const {
        return capacitance_tables[u] ? capacitance_tables[u]->at(t) : capacitance[u];
    }
    // How far heat (J) warms a node from t.
    double warming_by(std::size_t u, double t, double heat) const {
        const TemperatureTable* table = capacitance_tables[u];
        return table ? table->temperature_of_integral(table->integral(t) + heat) - t : heat / capacitance[u];
    }
    void set_boundaries(std::vector<double>& t, double time, bool from_left) const;
    void flows(const std::vector<double>& t, const std::vector<float>& heat_load, double time, bool from_left,
               std::vector<double>& f) const;
    void assemble(const std::vector<double>& t, double d, bool balance_only, std::vector<double>& values) const;
    std::optional<RunFailure> refresh(LinearSystem& system, const std::vector<double>& t, double d, bool balance_only,
                                      double time);
    Solved iterate(LinearSystem& system, std::vector<double>& t, const std::vector<float>& heat_load, double time,
                   bool from_left, double d, bool balance_only, int iterations, RunFailure& failure);
    std::optional<RunFailure> newton(LinearSystem& system, std::vector<double>& t, const std::vector<float>& heat_load,
                                     double time, bool from_left, double d, bool balance_only);
    std::optional<RunFailure> balance_arithmetic_nodes(State& state);
    bool jumps_at(double time) const;
    double next_breakpoint(double time) const;
    bool capacitance_held(const LinearSystem& system, const std::vector<double>& t) const;
    void predict_stage(double tg, std::vector<double>& t) const;
    void predict_end(double t0, double tg, double t1, std::vector<double>& t) const;
    struct Attempt {
        bool ok = false;
        double error = 0.0;      // K
        EnergyFlows energy;      // J over the step
        std::size_t worst = 0;   // node position with the largest error, or that failed
        std::string failure;     // why the stage equations could not be solved
    };
    Attempt try_step(State& state, double h, double end_time, LinearSystem& stage_system, LinearSystem& balance_system,
                     bool from_history);
    std::optional<RunFailure> sample_within(const State& step_start, double time, const SampleObserver& sample);
    bool mark_unsettled_nodes(const std::vector<double>& t, const std::vector<double>& f, double d);
    void keep_negligible_groups(const std::vector<double>& t, double d);
    std::optional<RunFailure> settle_negligible_nodes(State& state, double d, LinearSystem& balance_system);
    std::optional<RunFailure> pass_on_settled_heat(State& state, LinearSystem& balance_system);
    double model_load_power(double time, bool from_left) const;
    std::optional<RunFailure> check(const std::vector<double>& t, double time) const;
};

Solver::Impl::Impl(const Model& model)
    : node_count(model.nodes.size()), couplings(model), tolerance(model.run.tolerance) {
    const std::size_t n = node_count;
    unknown.assign(n + 1, none);
    constant_load.assign(n + 1, 0.0);
    initial.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const Node& node = model.nodes[i];
        const std::size_t p = i + 1;
        initial[p] = node.initial_temperature;
        if (node.boundary) {
            boundaries.push_back({p, &node.boundary_temperature});
            if (!node.boundary_temperature.is_constant()) tables.push_back(&node.boundary_temperature);
            continue;
        }
        unknown[p] = position.size();
        position.push_back(p);
        capacitance.push_back(node.capacitance);
        capacitance_tables.push_back(node.capacitance_table.empty() ? nullptr : &node.capacitance_table);
        const std::vector<double>& values = node.capacitance_table.empty() ? std::vector<double>{node.capacitance}
                                                                            : node.capacitance_table.values();
        lowest_capacitance.push_back(*std::min_element(values.begin(), values.end()));
        if (!node.capacitance_table.empty()) table_unknowns.push_back(position.size() - 1);
        arithmetic.push_back(node.arithmetic() ? 1 : 0);
        any_arithmetic = any_arithmetic || node.arithmetic();
    }
    for (const HeatLoad& load : model.loads) {
        if (load.power.is_constant()) {
            constant_load[load.node + 1] += load.power.values.front();
            constant_load_total += load.power.values.front();
        } else {
            timed_loads.push_back({load.node + 1, &load.power});
            tables.push_back(&load.power);
        }
    }
    // What bounds each node's slope in the settling test (see mark_unsettled_nodes).
    slope_bound_constant.assign(position.size(), 0.0);
    slope_bound_of_cube.assign(position.size(), 0.0);
    const auto bound = [&](std::vector<double>& sums, std::size_t p, double value) {
        if (unknown[p] != none) sums[unknown[p]] += std::fabs(value);
    };
    for (std::size_t k = 0; k < couplings.conductors.size(); ++k) {
        const Coupling& c = couplings.conductors[k];
        // A table's slope takes both ends' temperatures: no bound from the node's alone.
        const double g = couplings.table(k) ? std::numeric_limits<double>::infinity() : c.conductance;
        bound(slope_bound_constant, c.a, g);
        bound(slope_bound_constant, c.b, g);
    }
    for (const Coupling& c : couplings.radiators) {
        bound(slope_bound_of_cube, c.a, 4.0 * c.conductance);
        bound(slope_bound_of_cube, c.b, 4.0 * c.conductance);
    }

    // The pattern: every diagonal, and both off-diagonals of each coupling between two
    // unknowns. Entries are summed, so parallel couplings share theirs.
    const std::size_t m = position.size();
    const SymmetricPattern pattern = symmetric_pattern(static_cast<int>(m), [&](const auto& visit) {
        for (const auto* list : {&couplings.conductors, &couplings.radiators})
            for (const Coupling& c : *list)
                if (unknown[c.a] != none && unknown[c.b] != none)
                    visit(static_cast<int>(unknown[c.a]), static_cast<int>(unknown[c.b]));
    });
    const auto slot = [&](std::size_t row, std::size_t col) -> std::uint32_t {
        if (row == none || col == none) return no_slot;
        return static_cast<std::uint32_t>(pattern.slot(static_cast<int>(row), static_cast<int>(col)));
    };
    diagonal.resize(m);
    for (std::size_t u = 0; u < m; ++u) diagonal[u] = slot(u, u);
    for (auto [list, slots] : {std::pair{&couplings.conductors, &couplings.conductor_slots},
                               std::pair{&couplings.radiators, &couplings.radiator_slots}})
        for (std::size_t k = 0; k < list->size(); ++k) {
            const std::size_t ua = unknown[(*list)[k].a], ub = unknown[(*list)[k].b];
            (*slots)[k] = {slot(ua, ua), slot(ub, ub), slot(ua, ub), slot(ub, ua)};
        }
    if (!stages.lu.analyze(static_cast<int>(m), pattern.column_start.data(), pattern.row.data(), factor_entries_max)) {
        too_wide = true;
        return;
    }
    balance.lu = stages.lu;
    // The balance's values are made when a network first needs them (most never do).
    stages.values.assign(pattern.entries(), 0.0);

    for (auto* v : {&start, &stage, &end, &start_flows, &iterate_flows, &guess, &unsettled, &history.y0, &history.yg,
                    &history.y1})
        v->assign(n + 1, 0.0);
    for (auto* v : {&stage_constant, &correction, &error_estimate, &self_slope}) v->assign(m, 0.0);
    balancing = arithmetic;
}

void Solver::Impl::set_boundaries(std::vector<double>& t, double time, bool from_left) const {
    for (const Boundary& b : boundaries) t[b.position] = b.temperature->at(time, from_left);
}

// The heat flowing into every node, W.
void Solver::Impl::flows(const std::vector<double>& t, const std::vector<float>& heat_load, double time,
                         bool from_left, std::vector<double>& f) const {
    for (std::size_t p = 1; p <= node_count; ++p) f[p] = constant_load[p] + static_cast<double>(heat_load[p]);
    for (const TimedLoad& load : timed_loads) f[load.position] += load.power->at(time, from_left);
    each_exchange(t, [&](const Coupling& c, const Slots&, const Exchange& e) {
        f[c.a] -= e.flow;
        f[c.b] += e.flow;
    });
}

double Solver::Impl::model_load_power(double time, bool from_left) const {
    double power = constant_load_total;
    for (const TimedLoad& load : timed_loads) power += load.power->at(time, from_left);
    return power;
}

// C - d J at temperatures t, J the exact Jacobian of the flows. To balance some nodes
// alone (balance_only, d = 1: -J), the rows of the other unknowns are the identity.
void Solver::Impl::assemble(const std::vector<double>& t, double d, bool balance_only, std::vector<double>& values) const {
    std::fill(values.begin(), values.end(), 0.0);
    const auto frozen = [&](std::size_t p) { return balance_only && !balancing[unknown[p]]; };
    for (std::size_t u = 0; u < position.size(); ++u)
        values[diagonal[u]] = balance_only ? (balancing[u] ? 0.0 : 1.0) : capacitance_at(u, t[position[u]]);
    each_exchange(t, [&](const Coupling& c, const Slots& s, const Exchange& e) {
        // by_a = d f_b / d T_a = -d f_a / d T_a, and by_b the same for T_b.
        if (s.aa != no_slot && !frozen(c.a)) {
            values[s.aa] += d * e.by_a;
            if (s.ab != no_slot) values[s.ab] -= d * e.by_b;
        }
        if (s.bb != no_slot && !frozen(c.b)) {
            values[s.bb] += d * e.by_b;
            if (s.ba != no_slot) values[s.ba] -= d * e.by_a;
        }
    });
}

// A new Jacobian at t and a new factorization with coefficient d.
std::optional<RunFailure> Solver::Impl::refresh(LinearSystem& system, const std::vector<double>& t, double d,
                                                bool balance_only, double time) {
    system.values.resize(stages.values.size());
    assemble(t, d, balance_only, system.values);
    ++counts.factorizations;
    system.factored = system.lu.factorize(system.values.data());
    if (!balance_only) {
        system.capacitance.resize(position.size());
        for (std::size_t u = 0; u < position.size(); ++u) system.capacitance[u] = capacitance_at(u, t[position[u]]);
    }
    system.coefficient = d;
    system.made_at_step = counts.steps;
    system.rate = 1.0;
    system.rate_coefficient = d;
    if (system.factored) return std::nullopt;
    return RunFailure{position[static_cast<std::size_t>(system.lu.failed_row())], time,
                      "the linear system of the step is singular here"};
}

// Whether the capacitances of the stage matrix are within reuse_coefficient_change of
// those at t: a table steep enough moves them as far as a change of the step does.
bool Solver::Impl::capacitance_held(const LinearSystem& system, const std::vector<double>& t) const {
    for (std::size_t u : table_unknowns)
        if (!(std::fabs(capacitance_at(u, t[position[u]]) / system.capacitance[u] - 1.0) <= reuse_coefficient_change))
            return false;
    return true;
}

// Newton's iteration with the system's factorization as it is, from the temperatures t
// holds, on c y - d f(y, time) = stage_constant (by unknown) or, with balance_only, on
// f(y, time) = 0 for the balanced nodes alone. Converged when the next correction, as the
// measured rate of convergence predicts it, is below stage_share of the tolerance (the
// balance: its last correction below balance_share of it): the error left is then about
// that correction.
Solved Solver::Impl::iterate(LinearSystem& system, std::vector<double>& t, const std::vector<float>& heat_load,
                             double time, bool from_left, double d, bool balance_only, int iterations,
                             RunFailure& failure) {
    const std::size_t m = position.size();
    const double enough = std::max((balance_only ? balance_share : stage_share) * tolerance, 1e-10);
    if (system.rate_coefficient != d) {
        system.rate = std::max(system.rate, std::fabs(d / system.coefficient - 1.0));
        system.rate_coefficient = d;
    }
    double previous = 0.0;
    std::size_t worst = position[0];
    for (int iteration = 0; iteration < iterations; ++iteration) {
        ++counts.iterations;
        flows(t, heat_load, time, from_left, iterate_flows);
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = position[u];
            const double residual = balance_only ? (balancing[u] ? -iterate_flows[p] : 0.0)
                                                 : stored(u, t[p]) - d * iterate_flows[p] - stage_constant[u];
            correction[u] = -residual;
        }
        system.lu.solve(correction);
        double largest = 0.0;
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = position[u];
            t[p] += correction[u];
            if (!std::isfinite(t[p])) {
                failure = RunFailure{p, time, "the temperature is not a finite number"};
                return Solved::failed;
            }
            if (std::fabs(correction[u]) > largest) largest = std::fabs(correction[u]), worst = p;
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

// Solves a stage (or the balance) for the temperatures t, from the values t holds. The
// factorization at hand serves while Newton converges with it, its coefficient is within
// 30 % of d and it is at most 20 steps old; otherwise, or when it stops converging, a new
// Jacobian is taken and factored and the stage starts again from its first guess.
std::optional<RunFailure> Solver::Impl::newton(LinearSystem& system, std::vector<double>& t,
                                               const std::vector<float>& heat_load, double time, bool from_left,
                                               double d, bool balance_only) {
    guess = t;
    bool fresh = !(system.factored && std::fabs(d / system.coefficient - 1.0) <= reuse_coefficient_change &&
                   counts.steps - system.made_at_step < reuse_steps_max &&
                   (balance_only || capacitance_held(system, t)));
    if (fresh)
        if (auto failure = refresh(system, t, d, balance_only, time)) return failure;
    RunFailure failure;
    for (int budget = balance_only ? max_balance_iterations : max_newton_iterations; budget > 0;
         budget -= iterations_per_jacobian) {
        const Solved solved =
            iterate(system, t, heat_load, time, from_left, d, balance_only, std::min(budget, iterations_per_jacobian), failure);
        if (solved == Solved::converged) return std::nullopt;
        // An old matrix that leads astray: start again with a new one. A new one whose
        // corrections grow, or that converges slowly, is replaced where the iteration got
        // to, as Newton's method would have it.
        if (!fresh && solved != Solved::slow) t = guess;
        else if (solved == Solved::failed) break;
        if (auto refresh_failure = refresh(system, t, d, balance_only, time)) return refresh_failure;
        fresh = true;
    }
    system.factored = false;  // what it was taken at led nowhere
    return failure;
}

double Solver::Impl::next_breakpoint(double time) const {
    double next = std::numeric_limits<double>::infinity();
    for (const Profile* p : tables) next = std::min(next, p->next_breakpoint(time));
    return next;
}

namespace {

// The weight of the value at a in the quadratic through the values at a, b and c, at time.
// As a product of two ratios, each near 1, so that times far out (1e200 s and more) do not
// overflow it.
double lagrange(double time, double a, double b, double c) { return (time - b) / (a - b) * ((time - c) / (a - c)); }

}  // namespace

// The trapezoidal stage's first guess at tg, start plus the change the quadratic through
// the history's three points makes from its end on; t holds start.
void Solver::Impl::predict_stage(double tg, std::vector<double>& t) const {
    const History& h = history;
    const double w0 = lagrange(tg, h.t0, h.tg, h.t1), wg = lagrange(tg, h.tg, h.t0, h.t1);
    for (std::size_t p = 1; p <= node_count; ++p) t[p] += w0 * (h.y0[p] - h.y1[p]) + wg * (h.yg[p] - h.y1[p]);
}

// The BDF2 stage's first guess at t1: the quadratic through the step's start and stage and
// the history's stage (moved as the start was).
void Solver::Impl::predict_end(double t0, double tg, double t1, std::vector<double>& t) const {
    const History& h = history;
    const double wb = lagrange(t1, h.tg, t0, tg), wg = lagrange(t1, tg, t0, h.tg);
    for (std::size_t p = 1; p <= node_count; ++p) t[p] = start[p] + wb * (h.yg[p] - h.y1[p]) + wg * (stage[p] - start[p]);
}

std::optional<RunFailure> Solver::Impl::check(const std::vector<double>& t, double time) const {
    for (std::size_t p : position) {
        if (!std::isfinite(t[p])) return RunFailure{p, time, "the temperature is not a finite number"};
        if (!(t[p] > -celsius_to_kelvin))
            return RunFailure{p, time, "the temperature fell below absolute zero, to " + fixed(t[p], 3) + " degC"};
    }
    return std::nullopt;
}

// Marks, to be balanced, the nodes of negligible capacitance at temperatures t (and
// those marked before), in groups of negligible capacitance as a whole; true if a node
// among them is off balance, its flows f.
bool Solver::Impl::mark_unsettled_nodes(const std::vector<double>& t, const std::vector<double>& f, double d) {
    // Most steps have no such node, as a bound on each node's slope shows from its own
    // temperature, without a pass over the couplings; the bound's margin is far above the
    // rounding of the sum it bounds (relative, and absolute where its terms are subnormal),
    // so it only passes when the exact test would.
    const double margin = 1.0 + 1e-6;
    bool possible = false;
    for (std::size_t u = 0; u < position.size() && !possible; ++u) {
        const double cubed = std::fabs(powers_of(t[position[u]]).third);
        const double bound = (slope_bound_constant[u] + slope_bound_of_cube[u] * cubed) * margin +
                             std::numeric_limits<double>::min();
        possible = !arithmetic[u] && !(capacitance_at(u, t[position[u]]) > negligible_time_constant * d * bound);
    }
    if (!possible) return false;
    std::fill(self_slope.begin(), self_slope.end(), 0.0);
    each_exchange(t, [&](const Coupling& c, const Slots&, const Exchange& e) {
        if (unknown[c.a] != none) self_slope[unknown[c.a]] += e.by_a;
        if (unknown[c.b] != none) self_slope[unknown[c.b]] += e.by_b;
    });
    bool any = false;
    for (std::size_t u = 0; u < position.size(); ++u)
        if (!arithmetic[u] && capacitance_at(u, t[position[u]]) <= negligible_time_constant * d * self_slope[u])
            balancing[u] = 1, any = true;
    if (!any) return false;
    keep_negligible_groups(t, d);
    for (std::size_t u = 0; u < position.size(); ++u)
        if (!arithmetic[u] && balancing[u] && std::fabs(f[position[u]]) > settled_within * tolerance * self_slope[u])
            return true;
    return false;
}

// Nodes each of negligible capacitance may together be a slow body: two films joined by a
// strong coupling and to the rest by a weak one, or a whole network of them with no
// boundary, whose balance is no temperature at all; and heat passed from one into a
// neighbour of negligible capacitance outside its group would heat it without bound. So
// the marked nodes joined by their couplings (through arithmetic nodes too) make groups,
// and a group stays marked only if its capacitance over the slopes of the couplings that
// leave it is negligible as well.
void Solver::Impl::keep_negligible_groups(const std::vector<double>& t, double d) {
    const std::size_t m = position.size();
    group.resize(m);
    group_capacitance.assign(m, 0.0);
    group_exit.assign(m, 0.0);
    for (std::size_t u = 0; u < m; ++u) group[u] = u;
    const auto root = [&](std::size_t u) {
        while (group[u] != u) u = group[u] = group[group[u]];
        return u;
    };
    const auto marked = [&](std::size_t p) { return unknown[p] != none && balancing[unknown[p]]; };
    for (const auto* list : {&couplings.conductors, &couplings.radiators})
        for (const Coupling& c : *list)
            if (marked(c.a) && marked(c.b)) group[root(unknown[c.a])] = root(unknown[c.b]);
    each_exchange(t, [&](const Coupling& c, const Slots&, const Exchange& e) {
        const bool a = marked(c.a), b = marked(c.b);
        if (a && !b) group_exit[root(unknown[c.a])] += e.by_a;
        if (b && !a) group_exit[root(unknown[c.b])] += e.by_b;
    });
    for (std::size_t u = 0; u < m; ++u)
        if (balancing[u]) group_capacitance[root(u)] += capacitance_at(u, t[position[u]]);
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t r = root(u);
        if (!arithmetic[u] && !(group_capacitance[r] <= negligible_time_constant * d * group_exit[r])) balancing[u] = 0;
    }
}

// A node of negligible capacitance (a film, a sensor's bead) reaches the balance of its
// flows within a few of its time constants, far below the step, whatever it starts from.
// Left where the start or a jump of a load put it, the trapezoidal stage would carry its
// distance from that balance through the step, and the error estimate would take it for
// error however short the step. So it is balanced at the step's start, in the state
// itself (a shorter retry starts from there), as an arithmetic node is; the heat it gives
// up doing so goes on through its couplings (pass_on_settled_heat). That heat moves the
// neighbours it reaches, and the node's balance with them: a node settled once stays
// among the balanced ones, with any neighbour the heat made negligible in turn, for a few
// rounds while one of them is off balance. Each round passes on less, by about the
// capacitance of the settled nodes over that of their neighbours.
std::optional<RunFailure> Solver::Impl::settle_negligible_nodes(State& state, double d,
                                                                LinearSystem& balance_system) {
    std::optional<RunFailure> failure;
    for (int round = 0; round < settling_rounds_max && !failure && mark_unsettled_nodes(start, start_flows, d);
         ++round) {
        balance_system.factored = false;  // it balanced other nodes
        unsettled = start;
        failure = newton(balance_system, start, state.heat_load, state.time, false, 1.0, true);
        if (!failure) failure = pass_on_settled_heat(state, balance_system);
        if (!failure) {
            for (std::size_t u = 0; u < position.size(); ++u)
                if (balancing[u] && !arithmetic[u]) state.temperature[position[u]] = start[position[u]];
            flows(start, state.heat_load, state.time, false, start_flows);
        }
    }
    balancing = arithmetic;
    balance_system.factored = false;
    return failure;
}

// The heat the settled nodes gave up, E(unsettled) - E(start) each, leaves them as it would
// over their short transient, while the nodes around them stand still: linearised, the
// transient's integral x = integral of (T - T_settled) dt solves -J x = that heat on the
// settled nodes (arithmetic nodes pass heat through), and a coupling from a settled node
// to another carries its slope times x out of the settled ones. The heat so passed adds up
// to what was given up, whatever J is, as the column sums of -J over the settled nodes are
// the slopes of the couplings leaving them: the energy balance stays closed. A boundary
// takes its share; a node with capacitance warms by its share over its capacitance.
std::optional<RunFailure> Solver::Impl::pass_on_settled_heat(State& state, LinearSystem& balance_system) {
    const std::size_t m = position.size();
    bool any = false;
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = position[u];
        correction[u] = balancing[u] ? stored(u, {{1.0, unsettled[p]}, {-1.0, start[p]}}) : 0.0;
        any = any || correction[u] != 0.0;
    }
    if (!any) return std::nullopt;
    if (auto failure = refresh(balance_system, start, 1.0, true, state.time)) return failure;
    balance_system.lu.solve(correction);
    const auto settled = [&](std::size_t p) { return unknown[p] != none && balancing[unknown[p]]; };
    const auto receive = [&](std::size_t p, double heat) {
        if (unknown[p] == none) {
            state.energy.to_boundaries += heat;
            return;
        }
        const double warming = warming_by(unknown[p], start[p], heat);
        start[p] += warming;
        state.temperature[p] += warming;
    };
    each_exchange(start, [&](const Coupling& c, const Slots&, const Exchange& e) {
        const bool a_settled = settled(c.a), b_settled = settled(c.b);
        if (a_settled && !b_settled) receive(c.b, e.by_a * correction[unknown[c.a]]);
        if (b_settled && !a_settled) receive(c.a, e.by_b * correction[unknown[c.b]]);
    });
    return check(start, state.time);
}

// The library's loads have changed since the last step: the arithmetic nodes answer at
// once.
std::optional<RunFailure> Solver::Impl::balance_arithmetic_nodes(State& state) {
    if (!any_arithmetic || state.heat_load == balanced_for) return std::nullopt;
    std::vector<double> t = state.temperature;
    set_boundaries(t, state.time, false);
    if (auto failure = newton(balance, t, state.heat_load, state.time, false, 1.0, true)) return failure;
    if (auto failure = check(t, state.time)) return failure;
    state.temperature = t;
    balanced_for = state.heat_load;
    return std::nullopt;
}

// Whether a table of a boundary's temperature or of a load jumps at time.
bool Solver::Impl::jumps_at(double time) const {
    for (const Profile* p : tables)
        if (p->at(time, true) != p->at(time, false)) return true;
    return false;
}

// One TR-BDF2 step from state to state.time + h (exactly end_time when it lands there),
// leaving the result in end.
Solver::Impl::Attempt Solver::Impl::try_step(State& state, double h, double end_time, LinearSystem& stage_system,
                                             LinearSystem& balance_system, bool from_history) {
    const std::size_t m = position.size();
    const double t0 = state.time, tg = t0 + gamma_ * h, t1 = end_time;
    const double d = 0.5 * gamma_ * h;
    Attempt attempt;
    const auto failed = [&](const RunFailure& f) {
        attempt.worst = f.position;
        attempt.failure = f.cause;
        return attempt;
    };

    start = state.temperature;
    set_boundaries(start, t0, false);
    // A boundary or a load that jumps here moves the arithmetic nodes' balance with it: they
    // answer at once, before any heat is counted over the step.
    if (any_arithmetic && !from_history && jumps_at(t0))
        if (auto f = newton(balance_system, start, state.heat_load, t0, false, 1.0, true)) return failed(*f);
    flows(start, state.heat_load, t0, false, start_flows);
    if (auto f = settle_negligible_nodes(state, d, balance_system)) return failed(*f);
    // The arithmetic nodes are balanced at t0, whatever roundoff left in their flows.
    for (std::size_t u = 0; u < m; ++u)
        if (arithmetic[u]) start_flows[position[u]] = 0.0;

    // Trapezoidal stage: E(y_g) - E(y_n) = d (f_n + f_g).
    for (std::size_t u = 0; u < m; ++u)
        stage_constant[u] = stored(u, start[position[u]]) + d * start_flows[position[u]];
    stage = start;
    if (from_history) predict_stage(tg, stage);
    set_boundaries(stage, tg, false);
    if (auto f = newton(stage_system, stage, state.heat_load, tg, false, d, false)) return failed(*f);

    // BDF2 stage: E(y_1) - d f_1 = bdf_new E(y_g) - bdf_old E(y_n).
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = position[u];
        stage_constant[u] = stored(u, {{bdf_new, stage[p]}, {-bdf_old, start[p]}});
    }
    // From the quadratic through the last step's stage, y_n and y_g; without that history,
    // the line through y_n and y_g.
    if (from_history)
        predict_end(t0, tg, t1, end);
    else
        for (std::size_t p = 1; p <= node_count; ++p) end[p] = start[p] + (stage[p] - start[p]) / gamma_;
    set_boundaries(end, t1, true);
    if (auto f = newton(stage_system, end, state.heat_load, t1, true, d, false)) return failed(*f);

    // Adding the stages, E(y_1) - E(y_n) = w (f_n + f_g) + d f_1 with w = d bdf_new; so the
    // heat that crossed the edges over the step is the same sum of their flows.
    const double w = d * bdf_new;
    const auto over_step = [&](double at_n, double at_g, double at_1) { return w * (at_n + at_g) + d * at_1; };
    attempt.energy.model_loads =
        over_step(model_load_power(t0, false), model_load_power(tg, false), model_load_power(t1, true));
    const double library = library_load_power(state.heat_load);
    attempt.energy.module_loads = over_step(library, library, library);
    // Summed over the unknowns, the stages' equations say that the heat stored over the step
    // is what the loads gave less what the boundaries took; the flows between two unknowns
    // cancel from that sum. So what the boundaries took is taken from it, not from the flows
    // into them: those are what Newton's iteration left them, and through a coupling that
    // ties a node to a boundary, or beside a capacitance a table makes large, a small error
    // of a temperature is a large one of heat.
    double stored_over_step = 0.0;
    for (std::size_t u = 0; u < m; ++u)
        if (!arithmetic[u]) stored_over_step += stored(u, {{1.0, end[position[u]]}, {-1.0, start[position[u]]}});
    // A network without boundaries hands heat to none: what the sum leaves there is rounding.
    if (!boundaries.empty())
        attempt.energy.to_boundaries = attempt.energy.model_loads + attempt.energy.module_loads - stored_over_step;

    // The error estimate, 2 k h (f_n / gamma - f_g / (gamma (1 - gamma)) + f_1 / (1 - gamma)),
    // with f_g and f_1 taken from the stage equations they satisfy, and filtered through
    // (C - d J)^-1 so that components the method damps do not count as error.
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = position[u];
        double e = 0.0;
        if (!arithmetic[u]) {
            const double fg = stored(u, {{1.0, stage[p]}, {-1.0, start[p]}}) / d - start_flows[p];
            const double f1 = stored(u, {{1.0, end[p]}, {-bdf_new, stage[p]}, {bdf_old, start[p]}}) / d;
            e = 2.0 * error_constant * h *
                (start_flows[p] / gamma_ - fg / (gamma_ * (1.0 - gamma_)) + f1 / (1.0 - gamma_));
        }
        error_estimate[u] = e;
    }
    stage_system.lu.solve(error_estimate);
    for (std::size_t u = 0; u < m; ++u) {
        double e = std::fabs(error_estimate[u]);
        // The heat a step gets wrong stays in the node: where its capacitance is high (a
        // melt) it hardly moves the temperature, but once the capacitance falls back it moves
        // it as far as the lowest capacitance of the table lets it. The filter divided that
        // heat by the matrix's diagonal, the capacitance it was made at and the couplings'
        // share over the step; the error is the heat over that diagonal at the lowest.
        if (capacitance_tables[u]) {
            const double diagonal_value = stage_system.values[diagonal[u]];
            const double at_lowest = diagonal_value - stage_system.capacitance[u] + lowest_capacitance[u];
            if (at_lowest > 0.0 && diagonal_value > at_lowest) e *= diagonal_value / at_lowest;
        }
        if (!(e <= attempt.error)) attempt.error = e, attempt.worst = position[u];
    }
    attempt.ok = std::isfinite(attempt.error);
    if (!attempt.ok) attempt.failure = "the error estimate is not a finite number";
    return attempt;
}

Solver::Solver(const Model& model) : impl_(std::make_unique<Impl>(model)) {}
Solver::~Solver() = default;

const SolverCounts& Solver::counts() const { return impl_->counts; }

void Solver::watch_steps(AcceptedStepObserver observe) { impl_->step_observer = std::move(observe); }

std::optional<RunFailure> Solver::network_problem() const {
    if (!impl_->too_wide) return std::nullopt;
    return RunFailure{0, 0.0,
                      "its couplings join its " + std::to_string(impl_->position.size()) +
                          " nodes so widely that the factor of the solver's matrix would hold more than " +
                          shortest(static_cast<double>(factor_entries_max)) +
                          " entries, the limit; networks whose couplings join near nodes, as a mesh's do, "
                          "stay far below it at any size"};
}

State Solver::initial_state() {
    Impl& s = *impl_;
    State state;
    state.temperature = s.initial;
    state.heat_load.assign(s.node_count + 1, 0.0f);
    s.set_boundaries(state.temperature, 0.0, false);
    // Balanced at once; should Newton fail here the first step says so.
    if (s.any_arithmetic && !s.too_wide) {
        std::vector<double> t = state.temperature;
        if (!s.newton(s.balance, t, state.heat_load, 0.0, false, 1.0, true)) {
            state.temperature = t;
            s.balanced_for = state.heat_load;
        }
    }
    return state;
}

// A sampled time inside a step is reached by a step of its own from the step's start, with
// factorizations of its own, so that nothing of it reaches the run's next steps.
std::optional<RunFailure> Solver::Impl::sample_within(const State& step_start, double time,
                                                      const SampleObserver& sample) {
    if (sample_stages.values.empty()) {
        sample_stages = stages;
        sample_balance = balance;
        sample_stages.factored = sample_balance.factored = false;
    }
    State state = step_start;
    const Attempt attempt = try_step(state, time - state.time, time, sample_stages, sample_balance, false);
    if (!attempt.ok)
        return RunFailure{attempt.worst ? attempt.worst : position[0], state.time,
                          "the step to the output time " + shortest(time) + " s failed: " + attempt.failure};
    if (auto failure = check(end, time)) return failure;
    state.temperature.swap(end);
    state.time = time;
    state.energy.model_loads += attempt.energy.model_loads;
    state.energy.module_loads += attempt.energy.module_loads;
    state.energy.to_boundaries += attempt.energy.to_boundaries;
    sample(state);
    return std::nullopt;
}

std::optional<RunFailure> Solver::advance_to(State& state, double end_time) { return advance_to(state, end_time, {}, {}); }

std::optional<RunFailure> Solver::advance_to(State& state, double end_time, const std::vector<double>& sample_times,
                                             const SampleObserver& sample) {
    Impl& s = *impl_;
    if (s.too_wide) return network_problem();
    if (!(end_time > state.time)) return std::nullopt;
    if (s.position.empty()) {
        const double heat = library_load_power(state.heat_load) * (end_time - state.time);
        state.energy.module_loads += heat;
        state.energy.to_boundaries += heat;
        const std::vector<double> start = state.temperature;
        s.set_boundaries(state.temperature, end_time, true);
        if (s.step_observer) s.step_observer(state.time, start, end_time, state.temperature);
        state.time = end_time;
        return std::nullopt;
    }
    if (auto failure = s.balance_arithmetic_nodes(state)) return failure;
    Impl::History& history = s.history;
    history.valid = history.valid && state.time == history.t1 && state.heat_load == history.heat_load &&
                    state.temperature == history.y1;
    // A retry after the stages failed to converge starts from the step's start.
    bool from_history = history.valid;
    std::size_t next_sample = 0;
    while (next_sample < sample_times.size() && !(sample_times[next_sample] > state.time)) ++next_sample;
    State step_start;
    while (state.time < end_time) {
        const double t = state.time;
        // Far below the resolution of the clock nothing shorter can help; no step is
        // shorter, so that a run takes a bounded number of them.
        const double shortest_step = 1e-12 * std::max(std::fabs(t), end_time);
        const double breakpoint = s.next_breakpoint(t), stop = std::min(end_time, breakpoint);
        double h = s.proposed_step > 0.0 ? s.proposed_step : stop - t;
        double t1 = t + h;
        if (t + 1.01 * h >= stop) {
            h = stop - t;
            t1 = stop;
        } else if (t + 2.0 * h > stop) {
            h = 0.5 * (stop - t);  // two even steps rather than one long and a sliver
            t1 = t + h;
        }
        const Impl::Attempt attempt = s.try_step(state, h, t1, s.stages, s.balance, from_history);
        double factor = attempt.ok ? step_factor(attempt.error, s.tolerance) : max_shrink;
        if (attempt.ok && attempt.error <= s.tolerance) {
            if (auto failure = s.check(s.end, t1)) return failure;
            if (s.step_observer) s.step_observer(t, s.start, t1, s.end);
            const bool sampling = next_sample < sample_times.size() && sample_times[next_sample] <= t1;
            if (sampling) step_start = state;
            history.valid = t1 < breakpoint;
            if (history.valid) {
                history.t0 = t, history.tg = t + gamma_ * h, history.t1 = t1;
                history.y0.swap(s.start);
                history.yg.swap(s.stage);
                history.y1 = s.end;
                history.heat_load = state.heat_load;
            }
            from_history = history.valid;
            state.temperature.swap(s.end);
            state.time = t1;
            state.energy.model_loads += attempt.energy.model_loads;
            state.energy.module_loads += attempt.energy.module_loads;
            state.energy.to_boundaries += attempt.energy.to_boundaries;
            // A small change is not worth the new factorization it would take.
            if (factor >= 1.0 && factor <= hold_growth_max) factor = 1.0;
            s.proposed_step = std::max(h * factor, shortest_step);
            ++s.counts.steps;
            for (; sampling && next_sample < sample_times.size() && sample_times[next_sample] <= t1; ++next_sample) {
                if (sample_times[next_sample] == t1)
                    sample(state);
                else if (auto failure = s.sample_within(step_start, sample_times[next_sample], sample))
                    return failure;
            }
            continue;
        }
        ++s.counts.rejected;
        from_history = from_history && attempt.ok;
        s.proposed_step = h * factor;
        if (!(s.proposed_step > shortest_step)) {
            const std::string cause =
                attempt.ok ? "the step cannot meet the tolerance of " + shortest(s.tolerance) + " K (error estimate " +
                                 shortest(attempt.error) + " K with a step of " + shortest(h) + " s)"
                           : "no step converges: " + attempt.failure;
            return RunFailure{attempt.worst ? attempt.worst : s.position[0], t, cause};
        }
    }
    return std::nullopt;
}

std::optional<RunFailure> check_module_writes(const State& state, const char* routine) {
    const auto named = [](double v) { return std::isnan(v) ? "NaN" : v > 0 ? "+inf" : "-inf"; };
    for (std::size_t p = 1; p < state.temperature.size(); ++p) {
        const double t = state.temperature[p];
        if (!std::isfinite(t))
            return RunFailure{p, state.time,
                              std::string("the module wrote a temperature of ") + named(t) + " degC in " + routine};
    }
    for (std::size_t p = 1; p < state.heat_load.size(); ++p) {
        const float q = state.heat_load[p];
        if (!std::isfinite(q))
            return RunFailure{p, state.time, std::string("the module wrote a heat load of ") + named(q) + " W in " + routine};
    }
    return std::nullopt;
}

double heat_stored(const Model& model, const std::vector<double>& from, const std::vector<double>& to) {
    double heat = 0.0;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const Node& node = model.nodes[i];
        if (node.boundary || !(node.capacitance > 0.0)) continue;
        const TemperatureTable& table = node.capacitance_table;
        heat += table.empty() ? node.capacitance * (to[i + 1] - from[i + 1])
                              : table.integral(to[i + 1]) - table.integral(from[i + 1]);
    }
    return heat;
}

std::int64_t interval_count(double end_time, double interval) {
    const double steps = end_time / interval;
    // An end time meant as a whole number of intervals may miss it by a rounding error;
    // that must not add an interval a billionth long.
    const double nearest = std::floor(steps + 0.5);
    if (std::fabs(steps - nearest) <= 1e-9 * steps) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::ceil(steps));
}

double interval_time(double end_time, double interval, std::int64_t k) {
    if (k >= interval_count(end_time, interval)) return end_time;
    const double t = static_cast<double>(k) * interval;
    return t < end_time ? t : end_time;
}

std::int64_t output_step_count(const RunSettings& run) { return interval_count(run.end_time, run.output_step); }
double output_time(const RunSettings& run, std::int64_t k) { return interval_time(run.end_time, run.output_step, k); }
std::int64_t call_count(const RunSettings& run) { return interval_count(run.end_time, run.calls_every()); }
double call_time(const RunSettings& run, std::int64_t k) { return interval_time(run.end_time, run.calls_every(), k); }

}  // namespace zelhost
