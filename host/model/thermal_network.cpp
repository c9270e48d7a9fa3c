#include "model/thermal_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelhost {

namespace {

// Closer than this (relative to the time or the period) two instants count as one: a
// breakpoint reached through k * period + t_i and through (k + 1) * period + 0 may differ
// by an ulp, and the step must not stop twice there.
constexpr double same_instant = 1e-12;

}  // namespace

double Profile::at(double t, bool from_left) const {
    if (period > 0.0) {
        // floor and the subtraction are exact or correctly rounded on every IEEE target.
        double tau = t - std::floor(t / period) * period;
        if (tau < 0.0) tau = 0.0;
        if (tau > period) tau = period;
        // The remainder rounds at a multiple of the period by the units of t, not of the
        // period: a period far longer than t (1e30 s) must not make its first 1e18 s the
        // period's end.
        if (from_left && tau <= same_instant * std::min(period, t) && t > 0.0) tau = period;
        if (!from_left && tau >= (1.0 - same_instant) * period) tau = 0.0;
        t = tau;
    }
    if (t <= times.front()) return values.front();
    if (t >= times.back()) return values.back();
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    const double t0 = times[i - 1], t1 = times[i];
    return values[i - 1] + (values[i] - values[i - 1]) * ((t - t0) / (t1 - t0));
}

double Profile::next_breakpoint(double t) const {
    const double none = std::numeric_limits<double>::infinity();
    if (is_constant()) return none;
    const double after = t + same_instant * std::fabs(t);
    if (period <= 0.0) {
        const auto next = std::upper_bound(times.begin(), times.end(), after);
        return next == times.end() ? none : *next;
    }
    // The table's own times and the ends of the period, in this period and the next.
    const double k = std::floor(t / period);
    for (double base : {k * period, (k + 1.0) * period}) {
        double best = none;
        for (double ti : times)
            if (base + ti > after) best = std::min(best, base + ti);
        if (base + period > after) best = std::min(best, base + period);
        if (base > after) best = std::min(best, base);
        if (best < none) return best;
    }
    return none;
}

TemperatureTable::TemperatureTable(std::vector<double> temperatures, std::vector<double> values) {
    Points p;
    p.temperatures = std::move(temperatures);
    p.values = std::move(values);
    p.integrals.assign(p.temperatures.size(), 0.0);
    for (std::size_t i = 1; i < p.temperatures.size(); ++i)
        p.integrals[i] = p.integrals[i - 1] +
                         (p.temperatures[i] - p.temperatures[i - 1]) * (p.values[i - 1] + p.values[i]) * 0.5;
    p.integral_at_zero = p.from_first(0.0);
    points_ = std::make_shared<const Points>(std::move(p));
}

const std::vector<double>& TemperatureTable::temperatures() const {
    static const std::vector<double> none;
    return points_ ? points_->temperatures : none;
}

const std::vector<double>& TemperatureTable::values() const {
    static const std::vector<double> none;
    return points_ ? points_->values : none;
}

std::size_t TemperatureTable::Points::segment(double t) const {
    return static_cast<std::size_t>(std::upper_bound(temperatures.begin(), temperatures.end(), t) -
                                    temperatures.begin()) - 1;
}

// Written so that a temperature that is not a number takes the first value rather than a
// search past the ends; the flows it enters are not numbers anyway.
double TemperatureTable::Points::at(double t) const {
    if (!(t > temperatures.front())) return values.front();
    if (t >= temperatures.back()) return values.back();
    const std::size_t i = segment(t);
    const double t0 = temperatures[i], t1 = temperatures[i + 1];
    return values[i] + (values[i + 1] - values[i]) * ((t - t0) / (t1 - t0));
}

double TemperatureTable::at(double t) const { return points_->at(t); }

double TemperatureTable::slope(double t) const {
    const Points& p = *points_;
    if (!(t >= p.temperatures.front()) || t >= p.temperatures.back()) return 0.0;
    const std::size_t i = p.segment(t);
    return (p.values[i + 1] - p.values[i]) / (p.temperatures[i + 1] - p.temperatures[i]);
}

double TemperatureTable::Points::from_first(double t) const {
    const double first = temperatures.front(), last = temperatures.back();
    if (!(t > first)) return values.front() * (t - first);
    if (t >= last) return integrals.back() + values.back() * (t - last);
    const std::size_t i = segment(t);
    return integrals[i] + (t - temperatures[i]) * (values[i] + at(t)) * 0.5;
}

double TemperatureTable::integral(double t) const { return points_->from_first(t) - points_->integral_at_zero; }

double TemperatureTable::temperature_of_integral(double e) const {
    const Points& p = *points_;
    const double from_first = e + p.integral_at_zero;
    if (!(from_first > 0.0)) return p.temperatures.front() + from_first / p.values.front();
    if (from_first >= p.integrals.back())
        return p.temperatures.back() + (from_first - p.integrals.back()) / p.values.back();
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(p.integrals.begin(), p.integrals.end(), from_first) -
                                                   p.integrals.begin()) - 1;
    // v x + s x^2 / 2 = r over the segment, solved in the form that loses no digits as s -> 0.
    const double r = from_first - p.integrals[i], v = p.values[i];
    const double s = (p.values[i + 1] - v) / (p.temperatures[i + 1] - p.temperatures[i]);
    return p.temperatures[i] + 2.0 * r / (v + std::sqrt(std::max(0.0, v * v + 2.0 * s * r)));
}

}  // namespace zelhost
