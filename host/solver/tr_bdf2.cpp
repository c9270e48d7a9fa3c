#include "solver/tr_bdf2.h"

#include "solver/step_parts.h"

#include <cmath>

namespace zelhost {

namespace {

// With gamma = 2 - sqrt(2) both stages share the coefficient gamma h / 2 of f, so they
// share one matrix C - d J. sqrt is correctly rounded everywhere.
const double gamma_ = 2.0 - std::sqrt(2.0);
const double bdf_new = 1.0 / (gamma_ * (2.0 - gamma_));                              // of y_gamma
const double bdf_old = (1.0 - gamma_) * (1.0 - gamma_) / (gamma_ * (2.0 - gamma_));  // of y_n
// The local error is k h^3 y''', with k = (-3 gamma^2 + 4 gamma - 2) / (12 (2 - gamma)).
const double error_constant = std::fabs((-3.0 * gamma_ * gamma_ + 4.0 * gamma_ - 2.0) / (12.0 * (2.0 - gamma_)));

// The weight of the value at a in the quadratic through the values at a, b and c, at time.
// As a product of two ratios, each near 1, so that times far out (1e200 s and more) do not
// overflow it.
double lagrange(double time, double a, double b, double c) { return (time - b) / (a - b) * ((time - c) / (a - c)); }

}  // namespace

TrBdf2::TrBdf2(Network& network, StageSolver& solver, double tolerance)
    : network_(network), solver_(solver), settling_(network, solver, tolerance) {
    for (auto* v : {&start_, &stage_, &end_, &start_flows_, &history_.y0, &history_.yg, &history_.y1})
        v->assign(network.node_count() + 1, 0.0);
    error_estimate_.assign(network.unknowns(), 0.0);
}

void TrBdf2::accepted(const std::vector<float>& heat_load) {
    history_.valid = true;
    history_.t0 = t0_, history_.tg = t0_ + gamma_ * h_, history_.t1 = t1_;
    history_.y0.swap(start_);
    history_.yg.swap(stage_);
    history_.y1 = end_;
    history_.heat_load = heat_load;
}

bool TrBdf2::continues_to(const State& state) const {
    return history_.valid && state.time == history_.t1 && state.heat_load == history_.heat_load &&
           state.temperature == history_.y1;
}

// The trapezoidal stage's first guess at tg, start plus the change the quadratic through
// the history's three points makes from its end on; t holds start.
void TrBdf2::predict_stage(double tg, std::vector<double>& t) const {
    const History& h = history_;
    const double w0 = lagrange(tg, h.t0, h.tg, h.t1), wg = lagrange(tg, h.tg, h.t0, h.t1);
    for (std::size_t p = 1; p <= network_.node_count(); ++p)
        t[p] += w0 * (h.y0[p] - h.y1[p]) + wg * (h.yg[p] - h.y1[p]);
}

// The BDF2 stage's first guess at t1: the quadratic through the step's start and stage and
// the history's stage (moved as the start was).
void TrBdf2::predict_end(double t0, double tg, double t1, std::vector<double>& t) const {
    const History& h = history_;
    const double wb = lagrange(t1, h.tg, t0, tg), wg = lagrange(t1, tg, t0, h.tg);
    for (std::size_t p = 1; p <= network_.node_count(); ++p)
        t[p] = start_[p] + wb * (h.yg[p] - h.y1[p]) + wg * (stage_[p] - start_[p]);
}

StepAttempt TrBdf2::attempt(State& state, double h, double end_time, Systems systems, bool from_history) {
    const Network& net = network_;
    const std::size_t m = net.unknowns();
    const double t0 = state.time, tg = t0 + gamma_ * h, t1 = end_time;
    const double d = 0.5 * gamma_ * h;
    t0_ = t0, h_ = h, t1_ = t1;
    StepAttempt attempt;
    if (auto f = begin_step(net, solver_, settling_, state, systems, d, from_history, start_, start_flows_))
        return StepAttempt::failed(*f);

    // Trapezoidal stage: E(y_g) - E(y_n) = d (f_n + f_g).
    std::vector<double>& constant = solver_.constant;
    for (std::size_t u = 0; u < m; ++u)
        constant[u] = net.stored(u, start_[net.position(u)]) + d * start_flows_[net.position(u)];
    stage_ = start_;
    if (from_history) predict_stage(tg, stage_);
    net.set_boundaries(stage_, tg, false);
    if (auto f = solver_.solve(systems.stages, stage_, state.heat_load, tg, false, d, nullptr)) return StepAttempt::failed(*f);

    // BDF2 stage: E(y_1) - d f_1 = bdf_new E(y_g) - bdf_old E(y_n).
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = net.position(u);
        constant[u] = net.stored(u, {{bdf_new, stage_[p]}, {-bdf_old, start_[p]}});
    }
    // From the quadratic through the last step's stage, y_n and y_g; without that history,
    // the line through y_n and y_g.
    if (from_history)
        predict_end(t0, tg, t1, end_);
    else
        for (std::size_t p = 1; p <= net.node_count(); ++p) end_[p] = start_[p] + (stage_[p] - start_[p]) / gamma_;
    net.set_boundaries(end_, t1, true);
    if (auto f = solver_.solve(systems.stages, end_, state.heat_load, t1, true, d, nullptr)) return StepAttempt::failed(*f);

    // Adding the stages, E(y_1) - E(y_n) = w (f_n + f_g) + d f_1 with w = d bdf_new; so the
    // heat that crossed the edges over the step is the same sum of their flows.
    const double w = d * bdf_new;
    const auto over_step = [&](double at_n, double at_g, double at_1) { return w * (at_n + at_g) + d * at_1; };
    attempt.energy.model_loads =
        over_step(net.model_load_power(t0, false), net.model_load_power(tg, false), net.model_load_power(t1, true));
    const double library = library_load_power(state.heat_load);
    attempt.energy.module_loads = over_step(library, library, library);
    heat_to_boundaries(net, start_, end_, attempt.energy);

    // The error estimate, 2 k h (f_n / gamma - f_g / (gamma (1 - gamma)) + f_1 / (1 - gamma)),
    // with f_g and f_1 taken from the stage equations they satisfy, and filtered through
    // (C - d J)^-1 so that components the method damps do not count as error.
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = net.position(u);
        double e = 0.0;
        if (!net.arithmetic(u)) {
            const double fg = net.stored(u, {{1.0, stage_[p]}, {-1.0, start_[p]}}) / d - start_flows_[p];
            const double f1 = net.stored(u, {{1.0, end_[p]}, {-bdf_new, stage_[p]}, {bdf_old, start_[p]}}) / d;
            e = 2.0 * error_constant * h *
                (start_flows_[p] / gamma_ - fg / (gamma_ * (1.0 - gamma_)) + f1 / (1.0 - gamma_));
        }
        error_estimate_[u] = e;
    }
    judge_error(net, systems.stages, error_estimate_, attempt);
    return attempt;
}

}  // namespace zelhost
