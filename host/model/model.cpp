#include "model/model.hpp"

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
        if (from_left && tau <= same_instant * period && t > 0.0) tau = period;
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
    const double after = t + same_instant * std::max(std::fabs(t), period);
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

std::optional<std::size_t> Model::find_node(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return i;
    return std::nullopt;
}

const NodeGroup* Model::find_group(std::string_view name) const {
    for (const NodeGroup& group : groups)
        if (group.name == name) return &group;
    return nullptr;
}

}  // namespace zelhost
