#include "model/model.h"

#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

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

std::optional<std::string> run_settings_problem(const RunSettings& run) {
    for (const auto& [interval, name, what] : {std::tuple{run.output_step, "output_step", "output steps"},
                                               std::tuple{run.calls_every(), "call_interval", "calls of the module"}}) {
        const double steps = run.end_time / interval;
        if (steps <= output_steps_max) continue;
        return std::string("end_time / ") + name + " makes " + scientific(steps, 3) + " " + what +
               "; a run takes at most 1e9";
    }
    return std::nullopt;
}

double steps_forced_by(const Profile& table, double end_time) {
    if (table.is_constant()) return 0.0;
    const double points = static_cast<double>(table.times.size());
    if (!(table.period > 0.0)) return points;
    return std::ceil(end_time / table.period) * (points + 1.0);
}

std::optional<std::string> run_problem(const Model& model) {
    if (auto problem = run_settings_problem(model.run)) return problem;
    const RunSettings& run = model.run;
    double forced = std::ceil(run.end_time / run.output_step) + std::ceil(run.end_time / run.calls_every());
    const Profile* most = nullptr;  // the repeated table that forces the most steps
    std::string whose;              // what it gives
    const auto count = [&](const Profile& table, const auto& what) {
        const double steps = steps_forced_by(table, run.end_time);
        forced += steps;
        if (table.period > 0.0 && (!most || steps > steps_forced_by(*most, run.end_time))) most = &table, whose = what();
    };
    const auto name = [&](std::size_t node) { return "'" + model.nodes[node].name + "'"; };
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].boundary)
            count(model.nodes[i].boundary_temperature, [&] { return "the temperature of node " + name(i); });
    for (const HeatLoad& load : model.loads) count(load.power, [&] { return "a load on node " + name(load.node); });
    for (const LinearConductor& c : model.conductors)
        if (c.conductance_over_time)
            count(*c.conductance_over_time,
                  [&] { return "the conductance of conductor " + name(c.a) + "-" + name(c.b); });
    if (forced <= output_steps_max || !most) return std::nullopt;
    return whose + " repeats every " + shortest(most->period) + " s, " +
           scientific(std::ceil(run.end_time / most->period), 3) + " times by end_time " + shortest(run.end_time) +
           " s; a step ends on each corner of its table, so with the output and call times the run would take " +
           scientific(forced, 3) + " steps, and a run takes at most 1e9";
}

std::vector<std::size_t> default_csv_temperatures(const Model& model) {
    std::vector<std::size_t> chosen;
    std::vector<char> taken(model.nodes.size(), 0);
    const auto take = [&](std::size_t node) {
        if (chosen.size() < default_csv_temperatures_max && !taken[node]) {
            taken[node] = 1;
            chosen.push_back(node);
        }
    };
    if (model.nodes.size() > default_csv_temperatures_max) {
        for (const GenericEntity& entity : model.generics)
            for (const std::string* name : {&entity.heater_group, &entity.sensor_group})
                if (const NodeGroup* group = model.find_group(*name))
                    for (std::size_t node : group->nodes) take(node);
    }
    for (std::size_t node = 0; node < model.nodes.size(); ++node) take(node);
    return chosen;
}

namespace {

template <typename Key>
using Positions = std::unordered_map<Key, std::size_t>;

template <typename Key>
std::optional<std::size_t> look_up(const Positions<Key>& positions, const Key& key) {
    const auto found = positions.find(key);
    if (found == positions.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Positions, not pointers: a copy of the model shares the index and stays right. Each kind
// is indexed on its own, so that adding entities while groups are looked up (as the reader
// does) indexes the groups once.
struct Model::Index {
    struct Nodes {
        std::size_t count = 0;
        Positions<std::string> name, long_name;
    };
    struct Groups {
        std::size_t count = 0;
        Positions<std::string> name;
    };
    struct Generics {
        std::size_t count = 0;
        Positions<std::int32_t> identifier;
    };
    std::shared_ptr<const Nodes> nodes;
    std::shared_ptr<const Groups> groups;
    std::shared_ptr<const Generics> generics;
};

namespace {

// The index of one kind, made again when the number of entries of that kind has changed.
// emplace keeps the first of repeated keys, as a search in file order finds it.
template <typename Kind, typename Entries, typename Fill>
const Kind& current(std::shared_ptr<const Kind>& kind, const Entries& entries, Fill fill) {
    if (!kind || kind->count != entries.size()) {
        auto fresh = std::make_shared<Kind>();
        fresh->count = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) fill(*fresh, entries[i], i);
        kind = std::move(fresh);
    }
    return *kind;
}

}  // namespace

Model::Index& Model::index() const {
    if (!index_.index) index_.index = std::make_shared<Index>();
    return *index_.index;
}

namespace {
const Model::Index::Nodes& node_index(std::shared_ptr<const Model::Index::Nodes>& slot, const std::vector<Node>& nodes) {
    return current(slot, nodes, [](Model::Index::Nodes& index, const Node& node, std::size_t i) {
        index.name.emplace(node.name, i);
        if (!node.long_name.empty()) index.long_name.emplace(without_trailing_blanks(node.long_name), i);
    });
}
}  // namespace

std::optional<std::size_t> Model::find_node(std::string_view name) const {
    return look_up(node_index(index().nodes, nodes).name, std::string(name));
}

const NodeGroup* Model::find_group(std::string_view name) const {
    const auto& index = current(this->index().groups, groups,
                                [](Index::Groups& i, const NodeGroup& group, std::size_t at) { i.name.emplace(group.name, at); });
    const auto found = look_up(index.name, std::string(name));
    return found ? &groups[*found] : nullptr;
}

const GenericEntity* Model::find_generic(std::int32_t identifier) const {
    const auto& index = current(this->index().generics, generics, [](Index::Generics& i, const GenericEntity& e,
                                                                      std::size_t at) { i.identifier.emplace(e.identifier, at); });
    const auto found = look_up(index.identifier, identifier);
    return found ? &generics[*found] : nullptr;
}

const Node* Model::find_node_by_long_name(std::string_view name) const {
    const auto found = look_up(node_index(index().nodes, nodes).long_name, std::string(without_trailing_blanks(name)));
    return found ? &nodes[*found] : nullptr;
}

}  // namespace zelhost
