// The couplings of a network as the solver reads them, one record per kind: its law at a
// point {temperatures, time, side of a breakpoint}, the flow and slopes it carries, a bound
// on its slopes from each end's own temperature, and the step ends its tables put in time.
// The network (flows, Jacobian, settling of nodes) reads couplings through Couplings alone,
// which holds one list per kind; a new kind is a record here and its place in Kinds, beside
// its line in model/coupling_kinds.h, which names it to the model's readers.
//
// An evaluation of the flows reads every coupling, on an enclosure a hundred per node,
// so what it reads is kept small: the ends and the conductance (16 bytes), apart from
// where the coupling's entries sit in the matrix, which only the Jacobian's assembly reads,
// and apart from any table, held by kind only when one of its couplings has one.
#pragma once

#include "model/thermal_network.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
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

// A bound on the magnitude of a coupling's slope at either end, from that end's temperature
// alone: constant + of_cube (T in kelvin)^3, at every time.
struct SlopeBound {
    double constant, of_cube;
};

// A node's temperature in kelvin to the third and fourth powers, what radiation takes:
// made once per node and evaluation, not once per coupling.
struct Powers {
    double third, fourth;
};

inline Powers powers_of(double celsius) {
    const double t = celsius + celsius_to_kelvin, square = t * t;
    return {square * t, square * square};
}

// What every kind's list holds beside its own.
struct CouplingList {
    std::vector<Coupling> couplings;
    std::vector<Slots> slots;  // by coupling, filled by the network
};

// [[conductor]]: G (Ta - Tb), G a constant, a table over the mean temperature, or a table
// over time.
class Conduction : public CouplingList {
public:
    explicit Conduction(const ThermalNetwork& model, std::size_t position_offset);

    // From a table over temperature, G at the mean Tm = (Ta + Tb) / 2, whose slope G' moves
    // the two derivatives apart: by_a = G + G' (Ta - Tb) / 2, by_b = G - G' (Ta - Tb) / 2.
    Exchange exchange(std::size_t k, const Point& at) const {
        const Coupling& c = couplings[k];
        const double ta = at.t[c.a], tb = at.t[c.b];
        if (const TemperatureTable* table = over_temperature(k)) {
            const double mean = 0.5 * (ta + tb), difference = ta - tb;
            const double g = table->at(mean), moved = 0.5 * table->slope(mean) * difference;
            return {g * difference, g + moved, g - moved};
        }
        if (const Profile* profile = over_time(k)) {
            const double g = profile->at(at.time, at.from_left);
            return {g * (ta - tb), g, g};
        }
        return {c.conductance * (ta - tb), c.conductance, c.conductance};
    }
    template <class Visit>
    void each_exchange(const Point& at, Visit& visit) const {
        for (std::size_t k = 0; k < couplings.size(); ++k) visit(couplings[k], slots[k], exchange(k, at));
    }
    // A table over temperature has a slope that takes both ends' temperatures: no bound
    // from the node's alone. One over time is bounded by its largest value.
    SlopeBound slope_bound(std::size_t k) const;
    void add_step_ends(std::vector<const Profile*>& tables) const;

private:
    const TemperatureTable* over_temperature(std::size_t k) const {
        return temperature_tables_.empty() ? nullptr : temperature_tables_[k];
    }
    const Profile* over_time(std::size_t k) const { return time_tables_.empty() ? nullptr : time_tables_[k]; }
    std::vector<const TemperatureTable*> temperature_tables_;  // by conductor; empty when none has one
    std::vector<const Profile*> time_tables_;                  // by conductor; empty when none has one
};

// [[radiation]]: g (Ta^4 - Tb^4) in kelvin, g = sigma area emissivity view_factor.
class Radiation : public CouplingList {
public:
    explicit Radiation(const ThermalNetwork& model, std::size_t position_offset);

    static Exchange law(const Coupling& c, const Powers& a, const Powers& b) {
        return {c.conductance * (a.fourth - b.fourth), 4.0 * c.conductance * a.third, 4.0 * c.conductance * b.third};
    }
    Exchange exchange(std::size_t k, const Point& at) const {
        const Coupling& c = couplings[k];
        return law(c, powers_of(at.t[c.a]), powers_of(at.t[c.b]));
    }
    // The powers of each node a radiator ends at are made once per evaluation.
    template <class Visit>
    void each_exchange(const Point& at, Visit& visit) const {
        for (const std::uint32_t p : radiating_) {
            const Powers of_p = powers_of(at.t[p]);
            third_[p] = of_p.third;
            fourth_[p] = of_p.fourth;
        }
        for (std::size_t k = 0; k < couplings.size(); ++k) {
            const Coupling& c = couplings[k];
            visit(c, slots[k], law(c, {third_[c.a], fourth_[c.a]}, {third_[c.b], fourth_[c.b]}));
        }
    }
    SlopeBound slope_bound(std::size_t k) const { return {0.0, 4.0 * couplings[k].conductance}; }
    void add_step_ends(std::vector<const Profile*>&) const {}

private:
    std::vector<std::uint32_t> radiating_;  // the positions a radiator ends at, each once
    // By position, of the last evaluation; apart, as flows read the fourth powers alone.
    mutable std::vector<double> third_, fourth_;
};

class Couplings {
public:
    // Positions are node indexes + 1.
    explicit Couplings(const ThermalNetwork& model) : kinds_(Conduction(model, 1), Radiation(model, 1)) {}

    // Calls visit(coupling, slots, exchange) for every coupling at a point, kind by kind.
    template <class Visit>
    void each_exchange(const Point& at, Visit visit) const {
        std::apply([&](const auto&... kind) { (kind.each_exchange(at, visit), ...); }, kinds_);
    }
    // Calls visit(coupling, slots) for every coupling, in the same order.
    template <class Visit>
    void each_coupling(Visit visit) {
        std::apply([&](auto&... kind) { (visit_list(kind, visit), ...); }, kinds_);
    }
    template <class Visit>
    void each_coupling(Visit visit) const {
        std::apply([&](const auto&... kind) { (visit_list(kind, visit), ...); }, kinds_);
    }
    // Calls visit(coupling, bound) for every coupling.
    template <class Visit>
    void each_slope_bound(Visit visit) const {
        std::apply([&](const auto&... kind) { (bounds_of(kind, visit), ...); }, kinds_);
    }
    // Every table in time of a coupling: its corners and jumps end steps.
    void add_step_ends(std::vector<const Profile*>& tables) const {
        std::apply([&](const auto&... kind) { (kind.add_step_ends(tables), ...); }, kinds_);
    }

private:
    template <class List, class Visit>
    static void visit_list(List& list, Visit& visit) {
        for (std::size_t k = 0; k < list.couplings.size(); ++k) visit(list.couplings[k], list.slots[k]);
    }
    template <class Kind, class Visit>
    static void bounds_of(const Kind& kind, Visit& visit) {
        for (std::size_t k = 0; k < kind.couplings.size(); ++k) visit(kind.couplings[k], kind.slope_bound(k));
    }

    // The kinds, in the order every pass over the couplings takes them.
    using Kinds = std::tuple<Conduction, Radiation>;
    Kinds kinds_;
};

}  // namespace zelhost
