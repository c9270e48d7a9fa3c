// The model reader on any bytes: it must end (no deep recursion, no endless loop), touch
// nothing out of bounds, and give either a model whose references all hold or an error with
// a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/read_model.h"

namespace {

// An abort is what libFuzzer reports as a crash, so the offending input is kept.
void require(bool condition) {
    if (!condition) std::abort();
}

// Empty, or two points at least, temperatures increasing, every value > 0.
void check(const zelhost::TemperatureTable& table) {
    if (table.empty()) return;
    const auto& t = table.temperatures();
    // A table that is not empty needs at least two points and one value per temperature.
    require(t.size() >= 2 && table.values().size() == t.size());
    for (std::size_t i = 0; i < t.size(); ++i) require(table.values()[i] > 0.0 && (i == 0 || t[i] > t[i - 1]));
}

void check(const zelhost::Model& model) {
    const std::size_t nodes = model.nodes.size();
    require(nodes > 0);
    for (const auto& c : model.conductors) {
        // Conductor ends must be distinct node indices, so a self-coupling or a dangling reference
        // fails.
        require(c.a < nodes && c.b < nodes && c.a != c.b && c.conductance > 0.0);
        check(c.conductance_table);
        // A conductor may carry a table over temperature or a profile over time, but not both.
        require(c.conductance_table.empty() || !c.conductance_over_time);
        if (c.conductance_over_time) {
            const zelhost::Profile& p = *c.conductance_over_time;
            // The profile must start out at the conductor's own conductance, so the value at time
            // 0 agrees with the static one.
            require(!p.times.empty() && p.values.size() == p.times.size() && p.at(0.0) == c.conductance);
            for (std::size_t i = 0; i < p.times.size(); ++i) require(p.values[i] > 0.0 && (i == 0 || p.times[i] > p.times[i - 1]));
        }
    }
    for (const auto& n : model.nodes) {
        check(n.capacitance_table);
        require(n.capacitance_table.empty() || n.capacitance > 0.0);
    }
    for (const auto& r : model.radiation) require(r.a < nodes && r.b < nodes && r.area > 0.0);
    // A heat load may name only a node that is not a boundary.
    for (const auto& l : model.loads) require(l.node < nodes && !model.nodes[l.node].boundary);
    for (const auto& g : model.groups)
        for (std::size_t n : g.nodes) require(n < nodes);
    for (const auto& e : model.generics) {
        require(e.heater_group.empty() || model.find_group(e.heater_group) != nullptr);
        require(e.sensor_group.empty() || model.find_group(e.sensor_group) != nullptr);
        // Looking each generic up by its own identifier checks that the lookup finds what the list
        // holds.
        require(model.find_generic(e.identifier) != nullptr);
    }
    for (std::size_t n : model.run.csv_temperatures) require(n < nodes);
    for (std::size_t n : model.run.csv_loads) require(n < nodes);
    require(model.run.end_time > 0.0 && model.run.output_step > 0.0);
    // Bounds the number of output steps a run can ask for, e.g. end time 1e9 with step 1 fails
    // unless output_steps_max allows it.
    require(model.run.end_time / model.run.output_step <= zelhost::output_steps_max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zelhost::ReadResult result = zelhost::parse_model(text, "fuzz.toml");
    if (result.ok())
        check(*result.model);
    else
        require(!result.error.message.empty() && result.error.line >= 0 && result.error.column >= 0);
    return 0;
}
