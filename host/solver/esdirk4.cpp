#include "solver/esdirk4.h"

#include "solver/step_parts.h"

#include <cmath>

namespace zelhost {

namespace {

constexpr int s = Esdirk4::stages;

// The tableau, rows of a below the diagonal; the diagonal is gamma throughout, and the last
// row is b (stiffly accurate). Each is a ratio of integers, rounded once.
constexpr double gamma_ = 0.25;
constexpr double a[s][s] = {
    {0, 0, 0, 0, 0, 0},
    {0.25, 0, 0, 0, 0, 0},
    {8611.0 / 62500.0, -1743.0 / 31250.0, 0, 0, 0, 0},
    {5012029.0 / 34652500.0, -654441.0 / 2922500.0, 174375.0 / 388108.0, 0, 0, 0},
    {15267082809.0 / 155376265600.0, -71443401.0 / 120774400.0, 730878875.0 / 902184768.0, 2285395.0 / 8070912.0, 0,
     0},
    {82889.0 / 524892.0, 0.0, 15625.0 / 83664.0, 69875.0 / 102672.0, -2260.0 / 8211.0, 0},
};
constexpr double c[s] = {0.0, 0.5, 83.0 / 250.0, 31.0 / 50.0, 17.0 / 20.0, 1.0};
constexpr double b[s] = {82889.0 / 524892.0, 0.0, 15625.0 / 83664.0, 69875.0 / 102672.0, -2260.0 / 8211.0, 0.25};
// b less the embedded third-order solution's weights.
constexpr double b_less_embedded[s] = {
    82889.0 / 524892.0 - 4586570599.0 / 29645900160.0,
    0.0,
    15625.0 / 83664.0 - 178811875.0 / 945068544.0,
    69875.0 / 102672.0 - 814220225.0 / 1159782912.0,
    -2260.0 / 8211.0 + 3700637.0 / 11593932.0,
    0.25 - 61727.0 / 225920.0,
};

// The weight of the value at a in the quadratic through the values at a, b and c, at time,
// as a product of two ratios near 1 (no overflow far out in time); and in the line
// through a and b.
double lagrange(double time, double a, double b, double c) { return (time - b) / (a - b) * ((time - c) / (a - c)); }
double line(double time, double a, double b) { return (time - b) / (a - b); }

}  // namespace

Esdirk4::Esdirk4(Network& network, StageSolver& solver, double tolerance)
    : network_(network), solver_(solver), settling_(network, solver, tolerance) {
    const std::size_t n = network.node_count() + 1;
    for (int i = 0; i < s; ++i) stage_[i].assign(n, 0.0), flows_[i].assign(n, 0.0);
    for (auto* v : {&history_.y4, &history_.y5, &history_.y6}) v->assign(n, 0.0);
    error_estimate_.assign(network.unknowns(), 0.0);
}

void Esdirk4::accepted(const std::vector<float>& heat_load) {
    history_.valid = true;
    history_.t0 = t0_, history_.h = h_, history_.t1 = t1_;
    // The inner stages are made anew by the next step: theirs can be taken, not copied.
    history_.y4.swap(stage_[3]);
    history_.y5.swap(stage_[4]);
    history_.y6 = stage_[s - 1];
    history_.heat_load = heat_load;
}

bool Esdirk4::continues_to(const State& state) const {
    return history_.valid && state.time == history_.t1 && state.heat_load == history_.heat_load &&
           state.temperature == history_.y6;
}

void Esdirk4::predict(int i, double t0, double h, std::vector<double>& t) const {
    // The points solved before stage i, last first: this step's stages i - 1 .. 0, then the
    // last step's fifth and fourth stages, moved as this step's start was moved from its end.
    struct Point {
        double time;
        const std::vector<double>* value;
        bool moved;
    };
    Point points[3] = {};
    int known = 0;
    for (int j = i - 1; j >= 0 && known < 3; --j) points[known++] = {t0 + c[j] * h, &stage_[j], false};
    if (history_.valid) {
        const double tp = history_.t0, hp = history_.h;
        if (known < 3) points[known++] = {tp + c[4] * hp, &history_.y5, true};
        if (known < 3) points[known++] = {tp + c[3] * hp, &history_.y4, true};
    }
    const double time = t0 + c[i] * h;
    const std::vector<double>& start = stage_[0];
    const auto value = [&](const Point& point, std::size_t p) {
        return point.moved ? (*point.value)[p] - history_.y6[p] + start[p] : (*point.value)[p];
    };
    const std::size_t n = network_.node_count();
    if (known == 1) {
        t = *points[0].value;
    } else if (known == 2) {
        const double w0 = line(time, points[0].time, points[1].time), w1 = line(time, points[1].time, points[0].time);
        for (std::size_t p = 1; p <= n; ++p) t[p] = w0 * value(points[0], p) + w1 * value(points[1], p);
    } else {
        const double w0 = lagrange(time, points[0].time, points[1].time, points[2].time);
        const double w1 = lagrange(time, points[1].time, points[0].time, points[2].time);
        const double w2 = lagrange(time, points[2].time, points[0].time, points[1].time);
        for (std::size_t p = 1; p <= n; ++p)
            t[p] = w0 * value(points[0], p) + w1 * value(points[1], p) + w2 * value(points[2], p);
    }
}

StepAttempt Esdirk4::attempt(State& state, double h, double end_time, Systems systems, bool from_history) {
    const Network& net = network_;
    const std::size_t m = net.unknowns();
    const double t0 = state.time, t1 = end_time;
    const double d = gamma_ * h;
    t0_ = t0, h_ = h, t1_ = t1;
    StepAttempt attempt;
    if (!from_history) history_.valid = false;

    std::vector<double>& start = stage_[0];
    if (auto f = begin_step(net, solver_, settling_, state, systems, d, from_history, start, flows_[0]))
        return StepAttempt::failed(*f);

    // Stage i: E(Y_i) - d f(Y_i) = E(y_n) + h sum_{j < i} a_ij F_j, and from it F_i.
    std::vector<double>& constant = solver_.constant;
    for (int i = 1; i < s; ++i) {
        const bool last = i == s - 1;
        const double time = last ? t1 : t0 + c[i] * h;
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = net.position(u);
            double sum = a[i][0] * flows_[0][p];
            for (int j = 1; j < i; ++j) sum += a[i][j] * flows_[j][p];
            constant[u] = net.stored(u, start[p]) + h * sum;
        }
        std::vector<double>& y = stage_[i];
        predict(i, t0, h, y);
        net.set_boundaries(y, time, last);
        if (auto f = solver_.solve(systems.stages, y, state.heat_load, time, last, d, nullptr)) return StepAttempt::failed(*f);
        for (std::size_t u = 0; u < m; ++u) {
            const std::size_t p = net.position(u);
            flows_[i][p] = net.arithmetic(u) ? 0.0 : (net.stored(u, y[p]) - constant[u]) / d;
        }
    }
    const std::vector<double>& end = stage_[s - 1];

    // The last stage's equation, summed over the unknowns: the loads' heat is h sum b_i of the
    // stages' loads.
    double model_loads = 0.0;
    for (int i = 0; i < s; ++i)
        if (b[i] != 0.0) model_loads += b[i] * net.model_load_power(i == s - 1 ? t1 : t0 + c[i] * h, i == s - 1);
    attempt.energy.model_loads = h * model_loads;
    attempt.energy.module_loads = h * library_load_power(state.heat_load);
    heat_to_boundaries(net, start, end, attempt.energy);

    // The error estimate, h sum (b_i - embedded b_i) F_i, heat filtered through
    // (C - d J)^-1 so that components the method damps do not count as error.
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t p = net.position(u);
        double e = 0.0;
        if (!net.arithmetic(u))
            for (int i = 0; i < s; ++i) e += b_less_embedded[i] * flows_[i][p];
        error_estimate_[u] = h * e;
    }
    judge_error(net, systems.stages, error_estimate_, attempt);
    return attempt;
}

}  // namespace zelhost
