/*
 * Builds the per-kind coupling lists from a ThermalNetwork. Each conductor and radiator becomes a
 * Coupling whose ends are shifted by the offset, and table pointers or radiating positions are
 * gathered beside the couplings. Slots start at no_slot for every coupling until the network fills
 * them.
 */
#include "solver/couplings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelhost {

namespace {

// With offset 1, node index 0 becomes position 1.
std::uint32_t position_of(std::size_t index, std::size_t offset) { return static_cast<std::uint32_t>(index + offset); }

}  // namespace

Conduction::Conduction(const ThermalNetwork& model, std::size_t offset) {
    bool any_over_temperature = false, any_over_time = false;
    for (const LinearConductor& c : model.conductors) {
        couplings.push_back({position_of(c.a, offset), position_of(c.b, offset), c.conductance});
        any_over_temperature = any_over_temperature || !c.conductance_table.empty();
        any_over_time = any_over_time || c.conductance_over_time;
    }
    // Tables are held by conductor only when at least one conductor has one, so entry k matches
    // couplings[k]; otherwise the vector stays empty and the accessors give null.
    if (any_over_temperature)
        for (const LinearConductor& c : model.conductors)
            temperature_tables_.push_back(c.conductance_table.empty() ? nullptr : &c.conductance_table);
    if (any_over_time)
        for (const LinearConductor& c : model.conductors) time_tables_.push_back(c.conductance_over_time.get());
    slots.assign(couplings.size(), Slots{});
}

SlopeBound Conduction::slope_bound(std::size_t k) const {
    // An infinite constant means no finite bound exists, so a node at either end can never be
    // ruled out by the bound alone.
    if (over_temperature(k)) return {std::numeric_limits<double>::infinity(), 0.0};
    if (const Profile* profile = over_time(k)) {
        double largest = 0.0;
        // Magnitudes are taken, so negative values count by their size.
        for (const double g : profile->values) largest = std::max(largest, std::fabs(g));
        return {largest, 0.0};
    }
    return {couplings[k].conductance, 0.0};
}

void Conduction::add_step_ends(std::vector<const Profile*>& tables) const {
    // Null entries are conductors without a time table; constant profiles add no step ends.
    for (const Profile* profile : time_tables_)
        if (profile && !profile->is_constant()) tables.push_back(profile);
}

Radiation::Radiation(const ThermalNetwork& model, std::size_t offset) {
    // Sized to node count plus offset so that every shifted end indexes it; a position is flagged
    // once however many radiators end there.
    std::vector<char> radiates(model.nodes.size() + offset, 0);
    for (const RadiativeConductor& r : model.radiation) {
        couplings.push_back({position_of(r.a, offset), position_of(r.b, offset), r.conductance()});
        radiates[position_of(r.a, offset)] = radiates[position_of(r.b, offset)] = 1;
    }
    for (std::size_t p = 0; p < radiates.size(); ++p)
        if (radiates[p]) radiating_.push_back(static_cast<std::uint32_t>(p));
    // Indexed by position, so both span every position and not only the radiating ones.
    third_.assign(radiates.size(), 0.0);
    fourth_.assign(radiates.size(), 0.0);
    slots.assign(couplings.size(), Slots{});
}

}  // namespace zelhost
