#include "solver/couplings.h"

namespace zelhost {

Couplings::Couplings(const Model& model) {
    const auto position = [](std::size_t index) { return static_cast<std::uint32_t>(index + 1); };
    bool any_table = false;
    for (const LinearConductor& c : model.conductors) {
        conductors.push_back({position(c.a), position(c.b), c.conductance});
        any_table = any_table || !c.conductance_table.empty();
    }
    if (any_table)
        for (const LinearConductor& c : model.conductors)
            conductor_tables.push_back(c.conductance_table.empty() ? nullptr : &c.conductance_table);
    std::vector<char> radiates(model.nodes.size() + 1, 0);
    for (const RadiativeConductor& r : model.radiation) {
        radiators.push_back({position(r.a), position(r.b), r.conductance()});
        radiates[position(r.a)] = radiates[position(r.b)] = 1;
    }
    for (std::size_t p = 0; p < radiates.size(); ++p)
        if (radiates[p]) radiating.push_back(static_cast<std::uint32_t>(p));
    third.assign(radiates.size(), 0.0);
    fourth.assign(radiates.size(), 0.0);
    conductor_slots.assign(conductors.size(), Slots{});
    radiator_slots.assign(radiators.size(), Slots{});
}

}  // namespace zelhost
