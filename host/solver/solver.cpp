#include "solver/solver.h"

#include "solver/sparse_ldu.h"

#include <Eigen/SparseCore>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zelhost {

namespace {

using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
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
// Balancing arithmetic nodes has no step to shorten, and Newton on T^4 from far above the
// answer only closes a quarter of the gap per iteration: room for a start 1e5 times off.
constexpr int max_balance_iterations = 60;

double kelvin(double celsius) { return celsius + celsius_to_kelvin; }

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

std::string shortest(double v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string millikelvin(double v) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

struct Coupling {
    std::size_t a = 0, b = 0;  // node positions
    double conductance = 0.0;  // W/K, or W/K^4 for radiation
    // Where its four entries sit among the matrix values; none for a boundary end.
    std::size_t aa = none, bb = none, ab = none, ba = none;
};

// What one coupling carries at temperatures ta and tb: the heat a -> b (W) and its slopes
// (W/K): by_a = d flow / d Ta, by_b = -d flow / d Tb. The one law of each kind of coupling;
// flows, the heat into boundaries and the Jacobian all take it from here.
struct Exchange {
    double flow, by_a, by_b;
};

// G (Ta - Tb).
Exchange conduction(const Coupling& c, double ta, double tb) {
    return {c.conductance * (ta - tb), c.conductance, c.conductance};
}

// g (Ta^4 - Tb^4) in kelvin, g = sigma area emissivity view_factor.
Exchange radiation(const Coupling& c, double ta_celsius, double tb_celsius) {
    const double ta = kelvin(ta_celsius), tb = kelvin(tb_celsius);
    const double ta2 = ta * ta, tb2 = tb * tb;
    return {c.conductance * (ta2 * ta2 - tb2 * tb2), 4.0 * c.conductance * cube(ta), 4.0 * c.conductance * cube(tb)};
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
    const std::string name = position >= 1 && position <= model.nodes.size() ? model.nodes[position - 1].name : "?";
    return "node '" + name + "' at t = " + shortest(time) + " s: " + cause;
}

struct Solver::Impl {
    std::size_t node_count = 0;
    std::vector<std::size_t> unknown;    // by position: index among the unknowns, or none
    std::vector<std::size_t> position;   // by unknown
    std::vector<double> capacitance;     // by unknown; 0 for an arithmetic node
    std::vector<char> algebraic;         // by unknown
    // By unknown: what a balance-only solve balances: the arithmetic nodes, and the nodes of
    // negligible capacitance while they settle.
    std::vector<char> balancing;
    std::vector<double> self_slope;      // by unknown: -d f / d T of its own temperature, W/K
    bool any_algebraic = false;
    std::vector<double> constant_load;   // by position
    double constant_load_total = 0.0;
    std::vector<TimedLoad> timed_loads;
    std::vector<Boundary> boundaries;
    std::vector<const Profile*> tables;  // every profile with breakpoints
    std::vector<Coupling> linear, radiative;
    // Those between an unknown and a boundary node, where heat leaves the network.
    std::vector<const Coupling*> edge_linear, edge_radiative;
    std::vector<std::size_t> diagonal;   // by unknown: its diagonal entry among the values
    std::vector<double> initial;         // by position
    double tolerance = default_tolerance;

    Matrix matrix;
    SparseLdu lu;
    SolverCounts counts;
    double step = 0.0;  // the step the error control proposes next; 0 before the first
    // What the factorization in lu is of, while it can be reused: without radiation the
    // matrix depends on d and the kind of solve alone.
    double factored_d = -1.0;
    bool factored_balance = false;

    // Work arrays, by position (temperatures, flows) or by unknown (the rest).
    std::vector<double> t_old, t_stage, t_new, f_old, f_stage;
    std::vector<double> rhs, known;  // by unknown

    explicit Impl(const Model& model);
    // Calls visit(coupling, exchange) for every coupling at temperatures t.
    template <class Visit>
    void each_exchange(const std::vector<double>& t, Visit visit) const {
        for (const Coupling& c : linear) visit(c, conduction(c, t[c.a], t[c.b]));
        for (const Coupling& c : radiative) visit(c, radiation(c, t[c.a], t[c.b]));
    }
    void set_boundaries(std::vector<double>& t, double time, bool from_left) const;
    void flows(const std::vector<double>& t, const std::vector<float>& heat_load, double time, bool from_left,
               std::vector<double>& f) const;
    void assemble(const std::vector<double>& t, double d, bool balance_only);
    bool factored_for(double d, bool balance_only) const {
        return radiative.empty() && d == factored_d && balance_only == factored_balance;
    }
    bool factorize(double d, bool balance_only);
    std::optional<RunFailure> newton(std::vector<double>& t, const std::vector<float>& heat_load, double time,
                                     bool from_left, double d, const std::vector<double>* known, bool balance_only);
    double next_stop(double time, double end) const;
    struct Attempt {
        bool ok = false;
        double error = 0.0;      // K
        EnergyFlows energy;      // J over the step
        std::size_t worst = 0;   // node position with the largest error, or that failed
        std::string failure;     // why the stage equations could not be solved
    };
    Attempt try_step(State& state, double h, double end);
    bool mark_unsettled_nodes(const std::vector<double>& t, const std::vector<double>& f, double d);
    std::optional<RunFailure> settle_negligible_nodes(State& state, double d);
    double model_load_power(double time, bool from_left) const;
    double to_boundaries(const std::vector<double>& t, const std::vector<float>& heat_load) const;
    std::optional<RunFailure> check(const std::vector<double>& t, double time) const;
};

Solver::Impl::Impl(const Model& model) : node_count(model.nodes.size()), tolerance(model.run.tolerance) {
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
        algebraic.push_back(node.arithmetic() ? 1 : 0);
        any_algebraic = any_algebraic || node.arithmetic();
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
    for (const LinearConductor& c : model.conductors) linear.push_back({c.a + 1, c.b + 1, c.conductance});
    for (const RadiativeConductor& r : model.radiation) radiative.push_back({r.a + 1, r.b + 1, r.conductance()});
    for (auto [list, edges] : {std::pair{&linear, &edge_linear}, std::pair{&radiative, &edge_radiative}})
        for (const Coupling& c : *list)
            if ((unknown[c.a] == none) != (unknown[c.b] == none)) edges->push_back(&c);

    // The pattern: every diagonal, and both off-diagonals of each coupling between two
    // unknowns. Entries are summed, so parallel couplings share theirs.
    const std::size_t m = position.size();
    std::vector<Eigen::Triplet<double, int>> entries;
    for (std::size_t u = 0; u < m; ++u) entries.emplace_back(static_cast<int>(u), static_cast<int>(u), 1.0);
    for (const auto* list : {&linear, &radiative})
        for (const Coupling& c : *list) {
            const std::size_t ua = unknown[c.a], ub = unknown[c.b];
            if (ua != none && ub != none) {
                entries.emplace_back(static_cast<int>(ua), static_cast<int>(ub), 1.0);
                entries.emplace_back(static_cast<int>(ub), static_cast<int>(ua), 1.0);
            }
        }
    matrix.resize(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
    matrix.setFromTriplets(entries.begin(), entries.end());
    matrix.makeCompressed();
    const auto slot = [&](std::size_t row, std::size_t col) -> std::size_t {
        if (row == none || col == none) return none;
        const int* rows = matrix.innerIndexPtr();
        const int begin = matrix.outerIndexPtr()[col], end = matrix.outerIndexPtr()[col + 1];
        return static_cast<std::size_t>(std::lower_bound(rows + begin, rows + end, static_cast<int>(row)) - rows);
    };
    diagonal.resize(m);
    for (std::size_t u = 0; u < m; ++u) diagonal[u] = slot(u, u);
    for (auto* list : {&linear, &radiative})
        for (Coupling& c : *list) {
            const std::size_t ua = unknown[c.a], ub = unknown[c.b];
            c.aa = slot(ua, ua);
            c.bb = slot(ub, ub);
            c.ab = ua != none && ub != none ? slot(ua, ub) : none;
            c.ba = ua != none && ub != none ? slot(ub, ua) : none;
        }
    lu.analyze(static_cast<int>(m), matrix.outerIndexPtr(), matrix.innerIndexPtr());

    for (auto* v : {&t_old, &t_stage, &t_new, &f_old, &f_stage}) v->assign(n + 1, 0.0);
    rhs.assign(m, 0.0);
    known.assign(m, 0.0);
    balancing = algebraic;
    self_slope.assign(m, 0.0);
}

void Solver::Impl::set_boundaries(std::vector<double>& t, double time, bool from_left) const {
    for (const Boundary& b : boundaries) t[b.position] = b.temperature->at(time, from_left);
}

// The heat flowing into every node, W.
void Solver::Impl::flows(const std::vector<double>& t, const std::vector<float>& heat_load, double time,
                         bool from_left, std::vector<double>& f) const {
    for (std::size_t p = 1; p <= node_count; ++p) f[p] = constant_load[p] + static_cast<double>(heat_load[p]);
    for (const TimedLoad& load : timed_loads) f[load.position] += load.power->at(time, from_left);
    each_exchange(t, [&](const Coupling& c, const Exchange& e) {
        f[c.a] -= e.flow;
        f[c.b] += e.flow;
    });
}

double Solver::Impl::model_load_power(double time, bool from_left) const {
    double power = constant_load_total;
    for (const TimedLoad& load : timed_loads) power += load.power->at(time, from_left);
    return power;
}

// The heat flowing into the boundary nodes from the rest of the network, W. Only a
// library load can sit on a boundary node, which takes it at once.
double Solver::Impl::to_boundaries(const std::vector<double>& t, const std::vector<float>& heat_load) const {
    double power = 0.0;
    for (const Boundary& b : boundaries) power += static_cast<double>(heat_load[b.position]);
    const auto into_boundary = [&](const Coupling& c, double flow_a_to_b) {
        return unknown[c.b] == none ? flow_a_to_b : -flow_a_to_b;
    };
    for (const Coupling* c : edge_linear) power += into_boundary(*c, conduction(*c, t[c->a], t[c->b]).flow);
    for (const Coupling* c : edge_radiative) power += into_boundary(*c, radiation(*c, t[c->a], t[c->b]).flow);
    return power;
}

// C - d J at temperatures t, J the exact Jacobian of the flows. To balance the arithmetic
// nodes alone (balance_only), the rows of the other unknowns are the identity.
void Solver::Impl::assemble(const std::vector<double>& t, double d, bool balance_only) {
    double* values = matrix.valuePtr();
    std::fill(values, values + matrix.nonZeros(), 0.0);
    const auto frozen = [&](std::size_t p) { return balance_only && !balancing[unknown[p]]; };
    for (std::size_t u = 0; u < position.size(); ++u)
        values[diagonal[u]] = balance_only ? (balancing[u] ? 0.0 : 1.0) : capacitance[u];
    const auto add = [&](const Coupling& c, double da, double db) {
        // da = d f_b / d T_a = -d f_a / d T_a, and the same for db.
        if (c.aa != none && !frozen(c.a)) {
            values[c.aa] += d * da;
            if (c.ab != none) values[c.ab] -= d * db;
        }
        if (c.bb != none && !frozen(c.b)) {
            values[c.bb] += d * db;
            if (c.ba != none) values[c.ba] -= d * da;
        }
    };
    each_exchange(t, [&](const Coupling& c, const Exchange& e) { add(c, e.by_a, e.by_b); });
}

bool Solver::Impl::factorize(double d, bool balance_only) {
    if (factored_for(d, balance_only)) return true;
    ++counts.factorizations;
    const bool ok = lu.factorize(matrix.valuePtr());
    factored_d = radiative.empty() && ok ? d : -1.0;
    factored_balance = balance_only;
    return ok;
}

// Solves c y - d f(y, time) = known (by unknown) for the unknowns of t, from the values
// t holds; with balance_only, f(y, time) = 0 for the nodes it balances alone.
std::optional<RunFailure> Solver::Impl::newton(std::vector<double>& t, const std::vector<float>& heat_load,
                                               double time, bool from_left, double d,
                                               const std::vector<double>* known, bool balance_only) {
    const std::size_t m = position.size();
    // Converged when the last correction is far below the tolerance: Newton's error is
    // then about its square.
    const double enough = std::max(1e-2 * tolerance, 1e-10);
    std::vector<double>& f = f_stage;
    double previous = std::numeric_limits<double>::infinity();
    const int iterations = balance_only ? max_balance_iterations : max_newton_iterations;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        flows(t, heat_load, time, from_left, f);
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = position[u];
            const double residual = balance_only ? (balancing[u] ? -f[p] : 0.0)
                                                 : capacitance[u] * t[p] - d * f[p] - (*known)[u];
            rhs[u] = -residual;
        }
        if (!factored_for(d, balance_only)) assemble(t, d, balance_only);
        if (!factorize(d, balance_only))
            return RunFailure{position[static_cast<std::size_t>(lu.failed_row())], time,
                              "the linear system of the step is singular here"};
        lu.solve(rhs);
        double largest = 0.0;
        std::size_t worst = 0;
        for (std::size_t u = 0; u < m; ++u) {
            const double step = rhs[u];
            const std::size_t p = position[u];
            t[p] += step;
            if (!std::isfinite(t[p])) return RunFailure{p, time, "the temperature is not a finite number"};
            if (std::fabs(step) > largest) largest = std::fabs(step), worst = p;
        }
        // Without radiation the equations are linear and one exact step solves them.
        if (radiative.empty() || largest <= enough) return std::nullopt;
        if (iteration > 1 && largest > previous)
            return RunFailure{worst, time, "Newton's iteration for radiation diverges"};
        previous = largest;
    }
    return RunFailure{position[0], time, "Newton's iteration for radiation does not converge"};
}

double Solver::Impl::next_stop(double time, double end) const {
    double stop = end;
    for (const Profile* p : tables) stop = std::min(stop, p->next_breakpoint(time));
    return stop;
}

std::optional<RunFailure> Solver::Impl::check(const std::vector<double>& t, double time) const {
    for (std::size_t p : position) {
        if (!std::isfinite(t[p])) return RunFailure{p, time, "the temperature is not a finite number"};
        if (!(t[p] > -celsius_to_kelvin))
            return RunFailure{p, time, "the temperature fell below absolute zero, to " + millikelvin(t[p]) + " degC"};
    }
    return std::nullopt;
}

// Marks, among the balanced nodes, those of negligible capacitance whose flows are off
// balance at temperatures t, with their flows f; true if there are any.
bool Solver::Impl::mark_unsettled_nodes(const std::vector<double>& t, const std::vector<double>& f, double d) {
    std::fill(self_slope.begin(), self_slope.end(), 0.0);
    each_exchange(t, [&](const Coupling& c, const Exchange& e) {
        if (unknown[c.a] != none) self_slope[unknown[c.a]] += e.by_a;
        if (unknown[c.b] != none) self_slope[unknown[c.b]] += e.by_b;
    });
    bool any = false;
    for (std::size_t u = 0; u < position.size(); ++u) {
        const double slope = self_slope[u];
        if (algebraic[u] || !(capacitance[u] <= negligible_time_constant * d * slope)) continue;
        if (std::fabs(f[position[u]]) > settled_within * tolerance * slope) balancing[u] = 1, any = true;
    }
    return any;
}

// A node of negligible capacitance (a film, a sensor's bead) reaches the balance of its
// flows within a few of its time constants, far below the step, whatever it starts from.
// Left where the start or a jump of a load put it, the trapezoidal stage would carry its
// distance from that balance through the step, and the error estimate would take it for
// error however short the step. So it is balanced at the step's start, in the state
// itself (a shorter retry starts from there), as an arithmetic node is. The heat it takes
// doing so, at most negligible_time_constant of what flows through it over the step,
// is missing from the energy balance.
std::optional<RunFailure> Solver::Impl::settle_negligible_nodes(State& state, double d) {
    if (!mark_unsettled_nodes(t_old, f_old, d)) return std::nullopt;
    factored_d = -1.0;  // whatever was factored balanced other nodes
    auto failure = newton(t_old, state.heat_load, state.time, false, 1.0, nullptr, true);
    if (!failure) {
        for (std::size_t u = 0; u < position.size(); ++u)
            if (balancing[u] && !algebraic[u]) state.temperature[position[u]] = t_old[position[u]];
        flows(t_old, state.heat_load, state.time, false, f_old);
    }
    balancing = algebraic;
    factored_d = -1.0;
    return failure;
}

// One TR-BDF2 step from state to state.time + h (exactly end when it lands there),
// leaving the result in t_new.
Solver::Impl::Attempt Solver::Impl::try_step(State& state, double h, double end) {
    const std::size_t m = position.size();
    const double t0 = state.time, tg = t0 + gamma_ * h, t1 = end;
    const double d = 0.5 * gamma_ * h;
    Attempt attempt;
    const auto failed = [&](const RunFailure& f) {
        attempt.worst = f.position;
        attempt.failure = f.cause;
        return attempt;
    };

    t_old = state.temperature;
    set_boundaries(t_old, t0, false);
    flows(t_old, state.heat_load, t0, false, f_old);
    if (auto f = settle_negligible_nodes(state, d)) return failed(*f);
    // The arithmetic nodes are balanced at t0, whatever roundoff left in their flows.
    for (std::size_t u = 0; u < m; ++u)
        if (algebraic[u]) f_old[position[u]] = 0.0;

    // Trapezoidal stage: c (y_g - y_n) = d (f_n + f_g).
    for (std::size_t u = 0; u < m; ++u) known[u] = capacitance[u] * t_old[position[u]] + d * f_old[position[u]];
    t_stage = t_old;
    set_boundaries(t_stage, tg, false);
    if (auto f = newton(t_stage, state.heat_load, tg, false, d, &known, false)) return failed(*f);
    const double boundaries_g = to_boundaries(t_stage, state.heat_load);

    // BDF2 stage: c y_1 - d f_1 = c (bdf_new y_g - bdf_old y_n).
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = position[u];
        known[u] = capacitance[u] * (bdf_new * t_stage[p] - bdf_old * t_old[p]);
    }
    t_new = t_stage;
    set_boundaries(t_new, t1, true);
    if (auto f = newton(t_new, state.heat_load, t1, true, d, &known, false)) return failed(*f);

    // Adding the stages, c (y_1 - y_n) = w (f_n + f_g) + d f_1 with w = d bdf_new; so the
    // heat that crossed the edges over the step is the same sum of their flows.
    const double w = d * bdf_new;
    const auto over_step = [&](double at_n, double at_g, double at_1) { return w * (at_n + at_g) + d * at_1; };
    attempt.energy.model_loads =
        over_step(model_load_power(t0, false), model_load_power(tg, false), model_load_power(t1, true));
    const double library = library_load_power(state.heat_load);
    attempt.energy.module_loads = over_step(library, library, library);
    attempt.energy.to_boundaries =
        over_step(to_boundaries(t_old, state.heat_load), boundaries_g, to_boundaries(t_new, state.heat_load));

    // The error estimate, 2 k h (f_n / gamma - f_g / (gamma (1 - gamma)) + f_1 / (1 - gamma)),
    // with f_g and f_1 taken from the stage equations they satisfy, and filtered through
    // (C - d J)^-1 so that components the method damps do not count as error.
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = position[u];
        double e = 0.0;
        if (!algebraic[u]) {
            const double c = capacitance[u];
            const double fg = c * (t_stage[p] - t_old[p]) / d - f_old[p];
            const double f1 = c * (t_new[p] - bdf_new * t_stage[p] + bdf_old * t_old[p]) / d;
            e = 2.0 * error_constant * h *
                (f_old[p] / gamma_ - fg / (gamma_ * (1.0 - gamma_)) + f1 / (1.0 - gamma_));
        }
        rhs[u] = e;
    }
    lu.solve(rhs);
    for (std::size_t u = 0; u < m; ++u) {
        const double e = std::fabs(rhs[u]);
        if (!(e <= attempt.error)) attempt.error = e, attempt.worst = position[u];
    }
    attempt.ok = std::isfinite(attempt.error);
    if (!attempt.ok) attempt.failure = "the error estimate is not a finite number";
    return attempt;
}

Solver::Solver(const Model& model) : impl_(std::make_unique<Impl>(model)) {}
Solver::~Solver() = default;

const SolverCounts& Solver::counts() const { return impl_->counts; }

State Solver::initial_state() {
    Impl& s = *impl_;
    State state;
    state.temperature = s.initial;
    state.heat_load.assign(s.node_count + 1, 0.0f);
    s.set_boundaries(state.temperature, 0.0, false);
    // Balanced at once; should Newton fail here the first step says so.
    if (s.any_algebraic) {
        std::vector<double> t = state.temperature;
        if (!s.newton(t, state.heat_load, 0.0, false, 1.0, nullptr, true)) state.temperature = t;
    }
    return state;
}

std::optional<RunFailure> Solver::advance_to(State& state, double end_time) {
    Impl& s = *impl_;
    if (!(end_time > state.time)) return std::nullopt;
    if (s.position.empty()) {
        const double heat = library_load_power(state.heat_load) * (end_time - state.time);
        state.energy.module_loads += heat;
        state.energy.to_boundaries += heat;
        s.set_boundaries(state.temperature, end_time, true);
        state.time = end_time;
        return std::nullopt;
    }
    // The library's loads have changed since the last step: the arithmetic nodes answer
    // at once.
    if (s.any_algebraic) {
        std::vector<double> t = state.temperature;
        s.set_boundaries(t, state.time, false);
        if (auto failure = s.newton(t, state.heat_load, state.time, false, 1.0, nullptr, true)) return failure;
        if (auto failure = s.check(t, state.time)) return failure;
        state.temperature = t;
    }
    while (state.time < end_time) {
        const double t = state.time;
        // Far below the resolution of the clock nothing shorter can help; no step is
        // shorter, so that a run takes a bounded number of them.
        const double shortest_step = 1e-12 * std::max(std::fabs(t), end_time);
        const double stop = s.next_stop(t, end_time);
        double h = s.step > 0.0 ? s.step : stop - t;
        double t1 = t + h;
        if (t + 1.01 * h >= stop) {
            h = stop - t;
            t1 = stop;
        } else if (t + 2.0 * h > stop) {
            h = 0.5 * (stop - t);  // two even steps rather than one long and a sliver
            t1 = t + h;
        }
        const Impl::Attempt attempt = s.try_step(state, h, t1);
        const double factor = attempt.ok ? step_factor(attempt.error, s.tolerance) : max_shrink;
        if (attempt.ok && attempt.error <= s.tolerance) {
            if (auto failure = s.check(s.t_new, t1)) return failure;
            state.temperature.swap(s.t_new);
            state.time = t1;
            state.energy.model_loads += attempt.energy.model_loads;
            state.energy.module_loads += attempt.energy.module_loads;
            state.energy.to_boundaries += attempt.energy.to_boundaries;
            s.step = std::max(h * factor, shortest_step);
            ++s.counts.steps;
            continue;
        }
        ++s.counts.rejected;
        s.step = h * factor;
        if (!(s.step > shortest_step)) {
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
        if (!node.boundary && node.capacitance > 0.0) heat += node.capacitance * (to[i + 1] - from[i + 1]);
    }
    return heat;
}

std::int64_t output_step_count(const RunSettings& run) {
    const double steps = run.end_time / run.output_step;
    // An end time meant as a whole number of steps may miss it by a rounding error;
    // that must not add a step a billionth long.
    const double nearest = std::floor(steps + 0.5);
    if (std::fabs(steps - nearest) <= 1e-9 * steps) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::ceil(steps));
}

double output_time(const RunSettings& run, std::int64_t k) {
    if (k >= output_step_count(run)) return run.end_time;
    const double t = static_cast<double>(k) * run.output_step;
    return t < run.end_time ? t : run.end_time;
}

}  // namespace zelhost
