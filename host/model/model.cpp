/*
 * Works out a run's output and call times from its end time and an interval, and checks that a run
 * stays within output_steps_max steps, counting the steps that table corners force as well as the
 * output and call times. It also picks the default CSV temperature columns and answers lookups by
 * name or identifier through hash indexes. Each model holds one Index with a separate slot for
 * nodes, groups and generics. current() rebuilds a slot whenever the number of entries differs
 * from the number it was built from. find_node and find_node_by_long_name share the node slot.
 */
#include "model/model.h"

#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace zelhost {

// For example, end_time 10 and interval 3 give 3.33 steps, which is not within the tolerance of 3,
// so the count is 4 and the times are 0, 3, 6, 9 and 10. A ratio of 2.9999999999 rounds to 3.
std::int64_t interval_count(double end_time, double interval) {
    const double steps = end_time / interval;
    // An end time meant as a whole number of intervals may miss it by a rounding error;
    // that must not add an interval a billionth long.
    const double nearest = std::floor(steps + 0.5);
    // The tolerance is relative to the step count, so a long run allows a larger absolute slip
    // than a short one.
    if (std::fabs(steps - nearest) <= 1e-9 * steps) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::ceil(steps));
}

double interval_time(double end_time, double interval, std::int64_t k) {
    // The last time is end_time itself, not k * interval, which rounding could put a hair short of
    // it.
    if (k >= interval_count(end_time, interval)) return end_time;
    const double t = static_cast<double>(k) * interval;
    // Clamps a product that rounding pushes past end_time.
    return t < end_time ? t : end_time;
}

std::int64_t output_step_count(const RunSettings& run) { return interval_count(run.end_time, run.output_step); }
double output_time(const RunSettings& run, std::int64_t k) { return interval_time(run.end_time, run.output_step, k); }
std::int64_t call_count(const RunSettings& run) { return interval_count(run.end_time, run.calls_every()); }
double call_time(const RunSettings& run, std::int64_t k) { return interval_time(run.end_time, run.calls_every(), k); }

std::optional<std::string> run_settings_problem(const RunSettings& run) {
    for (const auto& [interval, name, what] : {std::tuple{run.output_step, "output_step", "output steps"},
                                               std::tuple{run.calls_every(), "call_interval", "calls of the module"}}) {
        const double steps = run.end_time / interval;
        // Uses the raw ratio, not interval_count, so exactly 1e9 steps still passes. The output
        // step is checked before the call interval, and the first one over the limit is the one
        // reported.
        if (steps <= output_steps_max) continue;
        return std::string("end_time / ") + name + " makes " + scientific(steps, 3) + " " + what +
               "; a run takes at most 1e9";
    }
    return std::nullopt;
}

// A table that does not repeat forces one step per point. A repeated one forces its points plus
// the end of each period started before end_time. For example, 3 points with period 10 and
// end_time 25 give ceil(2.5) * 4 = 12.
double steps_forced_by(const Profile& table, double end_time) {
    if (table.is_constant()) return 0.0;
    const double points = static_cast<double>(table.times.size());
    // Written as a negation so that a NaN period also counts as not repeating.
    if (!(table.period > 0.0)) return points;
    return std::ceil(end_time / table.period) * (points + 1.0);
}

std::optional<std::string> run_problem(const Model& model) {
    if (auto problem = run_settings_problem(model.run)) return problem;
    const RunSettings& run = model.run;
    // Every output time and every call time ends a step, whether or not the two coincide.
    double forced = std::ceil(run.end_time / run.output_step) + std::ceil(run.end_time / run.calls_every());
    const Profile* most = nullptr;  // the repeated table that forces the most steps
    std::string whose;              // what it gives
    const auto count = [&](const Profile& table, const auto& what) {
        const double steps = steps_forced_by(table, run.end_time);
        forced += steps;
        // Only a repeated table can become the one blamed. Its description is built only when it
        // takes the lead, and ties keep the earlier table.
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
    // When there are too many steps but no table repeats, nothing is reported here.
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
        // Ignores repeats and stops at the cap, so a node named by several groups takes a single
        // column.
        if (chosen.size() < default_csv_temperatures_max && !taken[node]) {
            taken[node] = 1;
            chosen.push_back(node);
        }
    };
    // A model of at most 50 nodes skips this pass and gets every node in file order. A larger one
    // lists each entity's heater group before its sensor group. A name that finds no group, such
    // as an empty one, adds nothing.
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

// Copies no entry; it returns the position, or nothing when the key is absent.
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
        // The number of entries the maps were built from, which current() compares with the
        // vector's size.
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
    // The slots point to const data, so a rebuild replaces a slot and never changes an index
    // already handed out.
    std::shared_ptr<const Nodes> nodes;
    std::shared_ptr<const Groups> groups;
    std::shared_ptr<const Generics> generics;
};

namespace {

// The index of one kind, made again when the number of entries of that kind has changed.
// emplace keeps the first of repeated keys, as a search in file order finds it.
template <typename Kind, typename Entries, typename Fill>
const Kind& current(std::shared_ptr<const Kind>& kind, const Entries& entries, Fill fill) {
    // Only the count is compared, so a change that keeps the count, such as a rename, is not seen
    // until the count changes.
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
    // Made on first use; index_ is mutable, so const lookups can build it.
    if (!index_.index) index_.index = std::make_shared<Index>();
    return *index_.index;
}

namespace {
const Model::Index::Nodes& node_index(std::shared_ptr<const Model::Index::Nodes>& slot, const std::vector<Node>& nodes) {
    return current(slot, nodes, [](Model::Index::Nodes& index, const Node& node, std::size_t i) {
        index.name.emplace(node.name, i);
        // Nodes without a long name are left out, and a long name is keyed without its trailing
        // blanks.
        if (!node.long_name.empty()) index.long_name.emplace(without_trailing_blanks(node.long_name), i);
    });
}
}  // namespace

std::optional<std::size_t> Model::find_node(std::string_view name) const {
    // The view is copied into a std::string because the map is keyed by std::string.
    return look_up(node_index(index().nodes, nodes).name, std::string(name));
}

const NodeGroup* Model::find_group(std::string_view name) const {
    const auto& index = current(this->index().groups, groups,
                                [](Index::Groups& i, const NodeGroup& group, std::size_t at) { i.name.emplace(group.name, at); });
    const auto found = look_up(index.name, std::string(name));
    // The pointer into groups holds only until that vector is resized.
    return found ? &groups[*found] : nullptr;
}

const GenericEntity* Model::find_generic(std::int32_t identifier) const {
    const auto& index = current(this->index().generics, generics, [](Index::Generics& i, const GenericEntity& e,
                                                                      std::size_t at) { i.identifier.emplace(e.identifier, at); });
    const auto found = look_up(index.identifier, identifier);
    return found ? &generics[*found] : nullptr;
}

const Node* Model::find_node_by_long_name(std::string_view name) const {
    // The query is trimmed the same way as the keys, so "Panel  " finds "Panel".
    const auto found = look_up(node_index(index().nodes, nodes).long_name, std::string(without_trailing_blanks(name)));
    return found ? &nodes[*found] : nullptr;
}

}  // namespace zelhost
