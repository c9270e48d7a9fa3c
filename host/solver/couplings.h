// The couplings of a network as the solver reads them, and the one law of each kind:
// flows, the heat into boundaries, the Jacobian and the settling of nodes all take what a
// coupling carries from conduction() or radiation() here.
//
// An evaluation of the flows reads every coupling, on an enclosure a hundred per node,
// so what it reads is kept small: the ends and the conductance (16 bytes), apart from
// where the coupling's entries sit in the matrix, which only the Jacobian's assembly reads.
#pragma once

#include "model/model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelhost {

inline constexpr std::uint32_t no_slot = UINT32_MAX;

// Where a law is evaluated: temperatures by position, the time, and at a breakpoint of a
// table in time, which side of it (from_left: the limit from before).
struct Point {
    const std::vector<double>& t;
    double time;
    bool from_left;
};

struct Coupling {
    std::uint32_t a = 0, b = 0;  // node positions
    double conductance = 0.0;    // W/K, or W/K^4 for radiation
};

// Where a coupling's four entries sit among the matrix values; no_slot for a boundary end.
struct Slots {
    std::uint32_t aa = no_slot, bb = no_slot, ab = no_slot, ba = no_slot;
};

// What one coupling carries: the heat a -> b (W) and its slopes (W/K): by_a = d flow / d Ta,
// by_b = -d flow / d Tb.
struct Exchange {
    double flow, by_a, by_b;
};

// G (Ta - Tb); from a table, G at the mean Tm = (Ta + Tb) / 2, whose slope G' moves the
// two derivatives apart: by_a = G + G' (Ta - Tb) / 2, by_b = G - G' (Ta - Tb) / 2.
inline Exchange conduction(const Coupling& c, const TemperatureTable* table, double ta, double tb) {
    if (!table) return {c.conductance * (ta - tb), c.conductance, c.conductance};
    const double mean = 0.5 * (ta + tb), difference = ta - tb;
    const double g = table->at(mean), moved = 0.5 * table->slope(mean) * difference;
    return {g * difference, g + moved, g - moved};
}

// A node's temperature in kelvin to the third and fourth powers, what radiation takes:
// made once per node and evaluation, not once per coupling.
struct Powers {
    double third, fourth;
};

inline Powers powers_of(double celsius) {
    const double t = celsius + celsius_to_kelvin, square = t * t;
    return {square * t, square * square};
}

// g (Ta^4 - Tb^4) in kelvin, g = sigma area emissivity view_factor.
inline Exchange radiation(const Coupling& c, const Powers& a, const Powers& b) {
    return {c.conductance * (a.fourth - b.fourth), 4.0 * c.conductance * a.third, 4.0 * c.conductance * b.third};
}

struct Couplings {
    // Positions are node indexes + 1.
    explicit Couplings(const Model& model);

    std::vector<Coupling> conductors, radiators;
    std::vector<Slots> conductor_slots, radiator_slots;  // by coupling, filled by the solver
    std::vector<const TemperatureTable*> conductor_tables;  // by conductor; empty when none has one

    const TemperatureTable* table(std::size_t conductor) const {
        return conductor_tables.empty() ? nullptr : conductor_tables[conductor];
    }
    Exchange conductor_exchange(std::size_t k, const std::vector<double>& t) const {
        const Coupling& c = conductors[k];
        return conduction(c, table(k), t[c.a], t[c.b]);
    }
    Exchange radiator_exchange(std::size_t k, const std::vector<double>& t) const {
        const Coupling& c = radiators[k];
        return radiation(c, powers_of(t[c.a]), powers_of(t[c.b]));
    }

    // Calls visit(coupling, slots, exchange) for every coupling at a point.
    template <class Visit>
    void each_exchange(const Point& at, Visit visit) const {
        const std::vector<double>& t = at.t;
        for (std::size_t k = 0; k < conductors.size(); ++k) visit(conductors[k], conductor_slots[k], conductor_exchange(k, t));
        for (const std::uint32_t p : radiating) {
            const Powers of_p = powers_of(t[p]);
            third[p] = of_p.third;
            fourth[p] = of_p.fourth;
        }
        for (std::size_t k = 0; k < radiators.size(); ++k) {
            const Coupling& c = radiators[k];
            visit(c, radiator_slots[k], radiation(c, {third[c.a], fourth[c.a]}, {third[c.b], fourth[c.b]}));
        }
    }

private:
    std::vector<std::uint32_t> radiating;  // the positions a radiator ends at, each once
    // By position, of the last evaluation; apart, as flows read the fourth powers alone.
    mutable std::vector<double> third, fourth;
};

}  // namespace zelhost
