// The thermal model as the stand-in host holds it after reading a model file.
//
// Temperatures are in degrees Celsius everywhere (model file, solver state, what the
// library sees); radiation converts to kelvin internally. Node references inside the
// model are 0-based indexes into Model::nodes; the arrays handed to the library use
// node positions counted from 1, so position = index + 1.
#pragma once

#include "model/thermal_network.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

// Limits fixed by the library's calling forms: group names travel as CHARACTER*7,
// entity texts as CHARACTER*80, parameters in arrays of 104.
inline constexpr std::size_t group_name_max = 7;
inline constexpr std::size_t entity_text_max = 80;
inline constexpr std::size_t entity_parameters_max = 104;
// LONGNAME_DLL hands names over as 8 and 80 characters packed into REALs.
inline constexpr std::size_t short_name_max = 8;
inline constexpr std::size_t long_name_max = 80;
// The heater control keeps a group's node positions in lists of 10000.
inline constexpr std::size_t group_nodes_max = 10000;

struct NodeGroup {
    std::string name;                 // 1..7 characters, no blanks
    std::vector<std::size_t> nodes;   // node indexes, in file order, repeats kept
};

struct GenericEntity {
    std::int32_t identifier = 0;  // what GENERICINDEX hands out and GENERIC takes
    std::string description;      // at most 80 characters
    std::string text2;            // at most 80 characters
    std::string heater_group;     // name of a defined group, or empty
    std::string sensor_group;     // name of a defined group, or empty
    std::vector<float> reals;     // at most 104
    std::vector<std::int32_t> integers;  // at most 104
};

// Keeps the example plate within a few millikelvin of a converged run.
inline constexpr double default_tolerance = 1e-3;

struct RunSettings {
    double end_time = 0.0;     // s, > 0; the run starts at time 0
    double output_step = 0.0;  // s, > 0; a CSV row is written once per output step
    double call_interval = 0.0;  // s; the library is called once per call interval; 0: per output step
    double calls_every() const { return call_interval > 0.0 ? call_interval : output_step; }
    double tolerance = default_tolerance;  // K, the local error allowed per integration step
    std::vector<std::size_t> csv_temperatures;  // node indexes written as temperature columns
    bool csv_temperatures_chosen = true;        // false: the default selection, not the file's list
    std::vector<std::size_t> csv_loads;         // node indexes whose library heat load is written
};

// Times k * interval for k = 0 .. interval_count, the last one being end_time exactly (a
// final short interval when end_time is not a whole number of them). The run is sampled
// at its output times and calls the module at its call times, both so.
std::int64_t interval_count(double end_time, double interval);
double interval_time(double end_time, double interval, std::int64_t k);
std::int64_t output_step_count(const RunSettings& run);
double output_time(const RunSettings& run, std::int64_t k);
std::int64_t call_count(const RunSettings& run);
double call_time(const RunSettings& run, std::int64_t k);

// A run calls the module once per output step; beyond this many, a count of steps stops being
// exact in a double and the run would outlast any user.
inline constexpr double output_steps_max = 1e9;

// Why a run with these times cannot be made, or nothing.
std::optional<std::string> run_settings_problem(const RunSettings& run);

// Each output time and each corner of a table (its points, and the ends of the periods of
// a repeated one) ends a step. A run forced to more steps than output_steps_max would
// outlast any user too.
double steps_forced_by(const Profile& table, double end_time);  // from 0 to end_time, at most

// A condition the run must meet ([[requirement]]), checked at every output time of its
// window: a temperature range of a node, of each node of a group or of a group's mean, or
// limits on what a heater control did (host/verify/).
struct Requirement {
    enum class Subject { node, each_node_of_group, group_mean, control };
    std::string name;
    Subject subject = Subject::node;
    std::string target;         // the node's or the group's name, or the control's identifier
    std::vector<std::size_t> nodes;  // node indexes: the node, or the group's nodes
    std::int32_t control = 0;   // a generic entity's identifier
    std::optional<double> min, max;  // degC
    std::optional<double> max_rate;  // K/s, of dT/dt either way
    double from = 0.0;          // s; the window
    std::optional<double> to;   // s; none: to the end of the run
    std::optional<double> max_duty;        // 0..1 of the window
    std::optional<double> max_mean_power;  // W over the window
    std::optional<std::int64_t> max_switchings;
};

// The host's own values of the two REAL data blocks; the other four start as zeros.
struct BlockSettings {
    float prtflg = 0.0f;
    float tdmax = 0.0f;
};

// The network and what a run of it is for: the library's groups and entities, the run's
// settings, its requirements.
struct Model : ThermalNetwork {
    std::vector<NodeGroup> groups;
    std::vector<GenericEntity> generics;
    RunSettings run;
    BlockSettings blocks;
    std::vector<Requirement> requirements;

    // Lookups by hash: the first one of a kind indexes that kind, and adding entries of it
    // makes the next one index it again (renaming them after a lookup is not seen).
    std::optional<std::size_t> find_node(std::string_view name) const;
    const NodeGroup* find_group(std::string_view name) const;
    const GenericEntity* find_generic(std::int32_t identifier) const;
    // The first node whose long name is this, blanks at the end of either not counting.
    const Node* find_node_by_long_name(std::string_view name) const;

    struct Index;  // model.cpp's own

private:
    // A copy of the model starts without one: each model indexes its own entries.
    struct IndexCache {
        std::shared_ptr<Index> index;
        IndexCache() = default;
        IndexCache(const IndexCache&) {}
        IndexCache(IndexCache&&) = default;
        IndexCache& operator=(const IndexCache&) {
            index.reset();
            return *this;
        }
        IndexCache& operator=(IndexCache&&) = default;
    };
    Index& index() const;
    mutable IndexCache index_;
};

// Why a run of the model with its run settings cannot be made, or nothing: that of its
// run settings, or a repeated table whose corners, with the output times, force more
// steps than output_steps_max.
std::optional<std::string> run_problem(const Model& model);

// Past this many, a CSV of every node's temperature is unreadable (and a big model's file
// would be huge); the default then is a selection.
inline constexpr std::size_t default_csv_temperatures_max = 50;

// The temperatures a CSV holds when the model names none: every node of a small model; of a
// big one, the nodes of the groups that generic entities name (heaters, sensors) first, then
// the others in file order, default_csv_temperatures_max in all.
std::vector<std::size_t> default_csv_temperatures(const Model& model);

}  // namespace zelhost
