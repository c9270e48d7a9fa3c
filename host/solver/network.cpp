/*
 * Turns a ThermalNetwork into what the stepper evaluates. Every node gets a position from 1, the
 * non-boundary nodes are numbered densely as unknowns, loads are split into constant and timed
 * ones, and the sparse pattern and matrix slots are fixed at construction. flows sums loads and
 * coupling exchanges into each position's net heat, rates divides that heat by capacitance, and
 * assemble writes C - d J, or its balanced form, into those slots. mark_negligible and
 * keep_negligible_groups pick the nodes whose capacitance is small beside their couplings, and
 * they use per-unknown slope bounds built here as a cheap first screen.
 */
#include "solver/network.h"

#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zelhost {

std::string RunFailure::message(const ThermalNetwork& model) const {
    // Position 0 stands for the whole network; any other position names its node, or '?' outside 1
    // .. node count.
    if (position == 0) return "the network: " + cause;
    const std::string name = position >= 1 && position <= model.nodes.size() ? model.nodes[position - 1].name : "?";
    return "node '" + name + "' at t = " + shortest(time) + " s: " + cause;
}

double library_load_power(const std::vector<float>& heat_load) {
    double power = 0.0;
    // Entry 0 is not a node and is skipped.
    for (std::size_t p = 1; p < heat_load.size(); ++p) power += static_cast<double>(heat_load[p]);
    return power;
}

Network::Network(const ThermalNetwork& model) : node_count_(model.nodes.size()), couplings_(model) {
    const std::size_t n = node_count_;
    // Vectors by position have node count + 1 entries so that position p indexes them directly;
    // entry 0 is unused and unknown_[0] stays no_unknown.
    unknown_.assign(n + 1, no_unknown);
    constant_load_.assign(n + 1, 0.0);
    initial_.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const Node& node = model.nodes[i];
        const std::size_t p = i + 1;
        initial_[p] = node.initial_temperature;
        // A boundary node gets no unknown. Its temperature comes from its table, and a table that
        // changes in time joins tables_ so that its breakpoints end steps.
        if (node.boundary) {
            boundaries_.push_back({p, &node.boundary_temperature});
            if (!node.boundary_temperature.is_constant()) tables_.push_back(&node.boundary_temperature);
            continue;
        }
        // The unknown number is the count so far, so unknowns follow node order and position_ maps
        // each one back.
        unknown_[p] = position_.size();
        position_.push_back(p);
        capacitance_.push_back(node.capacitance);
        capacitance_tables_.push_back(node.capacitance_table.empty() ? nullptr : &node.capacitance_table);
        // Without a table, the single capacitance is the only value, so the lowest capacitance is
        // the capacitance itself.
        const std::vector<double>& values = node.capacitance_table.empty() ? std::vector<double>{node.capacitance}
                                                                            : node.capacitance_table.values();
        lowest_capacitance_.push_back(*std::min_element(values.begin(), values.end()));
        if (!node.capacitance_table.empty()) table_unknowns_.push_back(position_.size() - 1);
        arithmetic_.push_back(node.arithmetic() ? 1 : 0);
        any_arithmetic_ = any_arithmetic_ || node.arithmetic();
    }
    for (const HeatLoad& load : model.loads) {
        // A constant load is added once to its position and to the total, so flows and
        // model_load_power never read its profile. A timed load is read at every evaluation, and
        // its table ends steps.
        if (load.power.is_constant()) {
            constant_load_[load.node + 1] += load.power.values.front();
            constant_load_total_ += load.power.values.front();
        } else {
            timed_loads_.push_back({load.node + 1, &load.power});
            tables_.push_back(&load.power);
        }
    }
    // What bounds each node's slope in the test for negligible nodes (see mark_negligible).
    slope_bound_constant_.assign(position_.size(), 0.0);
    slope_bound_of_cube_.assign(position_.size(), 0.0);
    // Only ends that are unknowns take a bound. A node with a conductor of G = 2 and a radiator of
    // g = 1e-8 gets constant 2 and cube term 4e-8.
    const auto bound = [&](std::vector<double>& sums, std::size_t p, double value) {
        if (unknown_[p] != no_unknown) sums[unknown_[p]] += std::fabs(value);
    };
    couplings_.each_slope_bound([&](const Coupling& c, const SlopeBound& b) {
        for (const std::uint32_t p : {c.a, c.b}) {
            bound(slope_bound_constant_, p, b.constant);
            bound(slope_bound_of_cube_, p, b.of_cube);
        }
    });
    // The couplings' time tables join the boundary and load tables, so next_breakpoint and
    // jumps_at see them too.
    couplings_.add_step_ends(tables_);

    // Entries are summed, so parallel couplings share theirs.
    const std::size_t m = position_.size();
    // Only couplings with both ends unknown give an off-diagonal pair; a coupling to a boundary
    // adds only to the diagonal.
    pattern_ = symmetric_pattern(static_cast<int>(m), [&](const auto& visit) {
        std::as_const(couplings_).each_coupling([&](const Coupling& c, const Slots&) {
            if (unknown_[c.a] != no_unknown && unknown_[c.b] != no_unknown)
                visit(static_cast<int>(unknown_[c.a]), static_cast<int>(unknown_[c.b]));
        });
    });
    const auto slot = [&](std::size_t row, std::size_t col) -> std::uint32_t {
        // A boundary end has no row or column, so every slot that involves it is no_slot and
        // assemble skips it.
        if (row == no_unknown || col == no_unknown) return no_slot;
        return static_cast<std::uint32_t>(pattern_.slot(static_cast<int>(row), static_cast<int>(col)));
    };
    diagonal_.resize(m);
    for (std::size_t u = 0; u < m; ++u) diagonal_[u] = slot(u, u);
    couplings_.each_coupling([&](const Coupling& c, Slots& slots) {
        const std::size_t ua = unknown_[c.a], ub = unknown_[c.b];
        slots = {slot(ua, ua), slot(ub, ub), slot(ua, ub), slot(ub, ua)};
    });
    self_slope_.assign(m, 0.0);
}

void Network::set_boundaries(std::vector<double>& t, double time, bool from_left) const {
    for (const Boundary& b : boundaries_) t[b.position] = b.temperature->at(time, from_left);
}

void Network::flows(const Point& at, const std::vector<float>& heat_load, std::vector<double>& f) const {
    // f must already hold node count + 1 entries. Each position starts from its constant load plus
    // the library's load.
    for (std::size_t p = 1; p <= node_count_; ++p) f[p] = constant_load_[p] + static_cast<double>(heat_load[p]);
    for (const TimedLoad& load : timed_loads_) f[load.position] += load.power->at(at.time, at.from_left);
    couplings_.each_exchange(at, [&](const Coupling& c, const Slots&, const Exchange& e) {
        // Heat a -> b leaves a and enters b, so the exchanges sum to zero over the network.
        f[c.a] -= e.flow;
        f[c.b] += e.flow;
    });
}

void Network::rates(const Point& at, const std::vector<float>& heat_load, std::vector<double>& f,
                    std::vector<double>& rate) const {
    f.resize(node_count_ + 1);
    rate.assign(node_count_ + 1, 0.0);
    flows(at, heat_load, f);
    for (std::size_t u = 0; u < position_.size(); ++u) {
        const std::size_t p = position_[u];
        // Arithmetic nodes keep a rate of zero.
        if (!arithmetic_[u]) rate[p] = f[p] / capacitance_at(u, at.t[p]);
    }
}

double Network::model_load_power(double time, bool from_left) const {
    double power = constant_load_total_;
    for (const TimedLoad& load : timed_loads_) power += load.power->at(time, from_left);
    return power;
}

void Network::assemble(const Point& at, double d, const std::vector<char>* balanced, std::vector<double>& values) const {
    std::fill(values.begin(), values.end(), 0.0);
    // With a mask, an unmarked unknown is frozen: its diagonal is 1 and it gets no coupling
    // entries. A marked unknown gets 0 on the diagonal plus its coupling slopes.
    const auto frozen = [&](std::size_t p) { return balanced && !(*balanced)[unknown_[p]]; };
    for (std::size_t u = 0; u < position_.size(); ++u)
        values[diagonal_[u]] = balanced ? ((*balanced)[u] ? 0.0 : 1.0) : capacitance_at(u, at.t[position_[u]]);
    couplings_.each_exchange(at, [&](const Coupling& c, const Slots& s, const Exchange& e) {
        // by_a = d f_b / d T_a = -d f_a / d T_a, and by_b the same for T_b.
        if (s.aa != no_slot && !frozen(c.a)) {
            // Row a: the diagonal gains d by_a and column b loses d by_b, since d f_a / d Ta =
            // -by_a and d f_a / d Tb = by_b; row b mirrors this.
            values[s.aa] += d * e.by_a;
            if (s.ab != no_slot) values[s.ab] -= d * e.by_b;
        }
        if (s.bb != no_slot && !frozen(c.b)) {
            values[s.bb] += d * e.by_b;
            if (s.ba != no_slot) values[s.ba] -= d * e.by_a;
        }
    });
}

double Network::next_breakpoint(double time) const {
    double next = std::numeric_limits<double>::infinity();
    // Infinity when no table has a breakpoint after time.
    for (const Profile* p : tables_) next = std::min(next, p->next_breakpoint(time));
    return next;
}

bool Network::jumps_at(double time) const {
    for (const Profile* p : tables_)
        if (p->at(time, true) != p->at(time, false)) return true;
    return false;
}

std::optional<RunFailure> Network::check(const std::vector<double>& t, double time) const {
    for (std::size_t p : position_) {
        if (!std::isfinite(t[p])) return RunFailure{p, time, "the temperature is not a finite number"};
        // The negated form fails at absolute zero itself as well as below it.
        if (!(t[p] > -celsius_to_kelvin))
            return RunFailure{p, time, "the temperature fell below absolute zero, to " + fixed(t[p], 3) + " degC"};
    }
    return std::nullopt;
}

bool Network::mark_negligible(const Point& at, const std::vector<double>& f, double time_constant, double within,
                              std::vector<char>& balanced) {
    const std::vector<double>& t = at.t;
    // Most steps have no such node, as a bound on each node's slope shows from its own
    // temperature, without a pass over the couplings; the bound's margin is far above the
    // rounding of the sum it bounds (relative, and absolute where its terms are subnormal),
    // so it only passes when the exact test would.
    const double margin = 1.0 + 1e-6;
    // For example, with a constant bound of 2 W/K, no radiation, capacitance 0.5 J/K and time
    // constant 1 s, 0.5 > 2.000002 is false, so the exact pass runs.
    bool possible = false;
    for (std::size_t u = 0; u < position_.size() && !possible; ++u) {
        const double cubed = std::fabs(powers_of(t[position_[u]]).third);
        const double bound = (slope_bound_constant_[u] + slope_bound_of_cube_[u] * cubed) * margin +
                             std::numeric_limits<double>::min();
        // The loop stops at the first unknown that might be negligible; the couplings are summed
        // only then.
        possible = !arithmetic_[u] && !(capacitance_at(u, t[position_[u]]) > time_constant * bound);
    }
    if (!possible) return false;
    std::fill(self_slope_.begin(), self_slope_.end(), 0.0);
    // Each unknown's own slope: the by_a or by_b of every coupling ending there.
    couplings_.each_exchange(at, [&](const Coupling& c, const Slots&, const Exchange& e) {
        if (unknown_[c.a] != no_unknown) self_slope_[unknown_[c.a]] += e.by_a;
        if (unknown_[c.b] != no_unknown) self_slope_[unknown_[c.b]] += e.by_b;
    });
    bool any = false;
    for (std::size_t u = 0; u < position_.size(); ++u)
        if (!arithmetic_[u] && capacitance_at(u, t[position_[u]]) <= time_constant * self_slope_[u])
            balanced[u] = 1, any = true;
    if (!any) return false;
    keep_negligible_groups(at, time_constant, balanced);
    for (std::size_t u = 0; u < position_.size(); ++u)
        if (!arithmetic_[u] && balanced[u] && std::fabs(f[position_[u]]) > within * self_slope_[u]) return true;
    return false;
}

// Nodes each of negligible capacitance may together be a slow body: two films joined by a
// strong coupling and to the rest by a weak one, or a whole network of them with no
// boundary, whose balance is no temperature at all; and heat passed from one into a
// neighbour of negligible capacitance outside its group would heat it without bound. So
// the marked nodes joined by their couplings (through arithmetic nodes too) make groups,
// and a group stays marked only if its capacitance over the slopes of the couplings that
// leave it is negligible as well.
void Network::keep_negligible_groups(const Point& at, double time_constant, std::vector<char>& balanced) {
    const std::size_t m = position_.size();
    group_.resize(m);
    group_capacitance_.assign(m, 0.0);
    group_exit_.assign(m, 0.0);
    // Each unknown starts as its own group.
    for (std::size_t u = 0; u < m; ++u) group_[u] = u;
    const auto root = [&](std::size_t u) {
        while (group_[u] != u) u = group_[u] = group_[group_[u]];
        return u;
    };
    const auto marked = [&](std::size_t p) { return unknown_[p] != no_unknown && balanced[unknown_[p]]; };
    std::as_const(couplings_).each_coupling([&](const Coupling& c, const Slots&) {
        // Couplings with both ends marked merge their groups. Roots are final after this pass, so
        // the sums below land on them.
        if (marked(c.a) && marked(c.b)) group_[root(unknown_[c.a])] = root(unknown_[c.b]);
    });
    couplings_.each_exchange(at, [&](const Coupling& c, const Slots&, const Exchange& e) {
        const bool a = marked(c.a), b = marked(c.b);
        // Couplings that leave a group add their slope at the marked end to the group's exit.
        // Couplings inside a group, or between unmarked nodes, add nothing.
        if (a && !b) group_exit_[root(unknown_[c.a])] += e.by_a;
        if (b && !a) group_exit_[root(unknown_[c.b])] += e.by_b;
    });
    for (std::size_t u = 0; u < m; ++u)
        if (balanced[u]) group_capacitance_[root(u)] += capacitance_at(u, at.t[position_[u]]);
    for (std::size_t u = 0; u < m; ++u) {
        const std::size_t r = root(u);
        // Two marked films of 0.1 J/K each, joined to the rest by 0.05 W/K with a time constant of
        // 1 s, give 0.2 <= 0.05, which is false, so both lose their mark. Arithmetic unknowns keep
        // theirs.
        if (!arithmetic_[u] && !(group_capacitance_[r] <= time_constant * group_exit_[r])) balanced[u] = 0;
    }
}

}  // namespace zelhost
