// The network a step method integrates, as nothing but its equations: every node with
// capacitance obeys dE(T)/dt = f(T, t), E its stored heat and f the heat flowing in; a node
// without (an arithmetic node) obeys 0 = f(T, t) at every instant; boundary nodes follow
// their temperature profiles. What the network offers is what any implicit method asks of
// it: the flows, the Jacobian on a fixed pattern, the stored heat, where its tables put
// corners in time (step ends), which nodes hold too little heat to integrate, and the
// boundaries' temperatures. It knows no step, no stage and no tolerance of its own.
//
// Arrays of temperatures and flows are indexed by node position (model node index + 1),
// slot 0 unused; the nodes that are not boundaries are also numbered as the unknowns,
// 0 .. unknowns() - 1, the rows of the matrix.
#pragma once

#include "solver/couplings.h"
#include "solver/sparse_ldu.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

inline constexpr std::size_t no_unknown = static_cast<std::size_t>(-1);

// Why a run cannot go on: what happened to which node, and when.
struct RunFailure {
    std::size_t position = 0;  // node position, from 1; 0 for the network as a whole
    double time = 0.0;         // s of model time
    std::string cause;

    // "node 'x' at t = 12.5 s: cause", or "the network: cause"
    std::string message(const ThermalNetwork& model) const;
};

// The heat the library's loads put in, W.
double library_load_power(const std::vector<float>& heat_load);

class Network {
public:
    explicit Network(const ThermalNetwork& model);

    std::size_t node_count() const { return node_count_; }
    std::size_t unknowns() const { return position_.size(); }
    std::size_t position(std::size_t u) const { return position_[u]; }
    const std::vector<std::size_t>& positions() const { return position_; }
    std::size_t unknown(std::size_t p) const { return unknown_[p]; }  // or no_unknown
    bool arithmetic(std::size_t u) const { return arithmetic_[u] != 0; }
    const std::vector<char>& arithmetic_flags() const { return arithmetic_; }
    bool any_arithmetic() const { return any_arithmetic_; }
    bool has_boundaries() const { return !boundaries_.empty(); }
    const std::vector<double>& initial_temperatures() const { return initial_; }

    // Stored heat E(T), the integral of the capacitance from 0 degC. A constant's E is C T;
    // a sum of weight E(t) over terms is written C (sum of weight t) for a constant, so that
    // a method's stages round as they always did.
    struct Term {
        double weight, t;
    };
    double stored(std::size_t u, std::initializer_list<Term> terms) const {
        const TemperatureTable* table = capacitance_tables_[u];
        const auto of = [&](const Term& term) { return term.weight * (table ? table->integral(term.t) : term.t); };
        double sum = of(*terms.begin());
        for (const Term* term = terms.begin() + 1; term != terms.end(); ++term) sum += of(*term);
        return table ? sum : capacitance_[u] * sum;
    }
    double stored(std::size_t u, double t) const {
        return capacitance_tables_[u] ? capacitance_tables_[u]->integral(t) : capacitance_[u] * t;
    }
    // d E / d T.
    double capacitance_at(std::size_t u, double t) const {
        return capacitance_tables_[u] ? capacitance_tables_[u]->at(t) : capacitance_[u];
    }
    // How far heat (J) warms a node from t.
    double warming_by(std::size_t u, double t, double heat) const {
        const TemperatureTable* table = capacitance_tables_[u];
        return table ? table->temperature_of_integral(table->integral(t) + heat) - t : heat / capacitance_[u];
    }
    bool capacitance_varies(std::size_t u) const { return capacitance_tables_[u] != nullptr; }
    // The unknowns whose capacitance follows a table, and the least each table reaches.
    const std::vector<std::size_t>& varying_capacitance() const { return table_unknowns_; }
    double lowest_capacitance(std::size_t u) const { return lowest_capacitance_[u]; }

    // Sets the boundary nodes of t to their temperatures at time.
    void set_boundaries(std::vector<double>& t, double time, bool from_left) const;

    // The heat flowing into every node at a point, W, the library's loads included.
    void flows(const Point& at, const std::vector<float>& heat_load, std::vector<double>& f) const;
    // dT/dt of every node with capacitance at a point, K/s, from its heat balance: the heat
    // flowing in over its capacitance there; 0 for arithmetic and boundary nodes. f is
    // scratch for the flows.
    void rates(const Point& at, const std::vector<float>& heat_load, std::vector<double>& f,
               std::vector<double>& rate) const;
    // The model's loads alone, summed over the nodes, W.
    double model_load_power(double time, bool from_left) const;

    // The matrix's pattern: every diagonal, and both off-diagonals of each coupling between
    // two unknowns; and where each unknown's diagonal sits among its values.
    const SymmetricPattern& pattern() const { return pattern_; }
    std::uint32_t diagonal(std::size_t u) const { return diagonal_[u]; }
    // C - d J at a point, J the exact Jacobian of the flows, into values (in the pattern's
    // order). With balanced (d = 1: -J) the rows of the balanced unknowns alone, those of
    // the others the identity.
    void assemble(const Point& at, double d, const std::vector<char>* balanced, std::vector<double>& values) const;

    // The first corner or jump of a table after time (infinity for none), and whether a
    // table jumps at time.
    double next_breakpoint(double time) const;
    bool jumps_at(double time) const;

    // Marks in balanced the nodes (besides those marked) whose capacitance over the slope of
    // their flows, as a group of such nodes, is below time_constant; true if one of them is
    // off balance by more than within (K) at its slope, its flows f at the point.
    bool mark_negligible(const Point& at, const std::vector<double>& f, double time_constant, double within,
                         std::vector<char>& balanced);
    // Passes on the heat of the balanced nodes along their couplings to the others: x by
    // unknown, the heat's integral over their transient (see the settling of a step method),
    // calls receive(position, heat) for each coupling's share.
    template <class Receive>
    void pass_on(const Point& at, const std::vector<char>& balanced, const std::vector<double>& x,
                 Receive receive) const {
        const auto settled = [&](std::size_t p) { return unknown_[p] != no_unknown && balanced[unknown_[p]]; };
        couplings_.each_exchange(at, [&](const Coupling& c, const Slots&, const Exchange& e) {
            const bool a_settled = settled(c.a), b_settled = settled(c.b);
            if (a_settled && !b_settled) receive(c.b, e.by_a * x[unknown_[c.a]]);
            if (b_settled && !a_settled) receive(c.a, e.by_b * x[unknown_[c.b]]);
        });
    }

    // The temperatures at time cannot go on: not a number, or below absolute zero.
    std::optional<RunFailure> check(const std::vector<double>& t, double time) const;

private:
    void keep_negligible_groups(const Point& at, double time_constant, std::vector<char>& balanced);

    struct TimedLoad {
        std::size_t position = 0;
        const Profile* power = nullptr;
    };
    struct Boundary {
        std::size_t position = 0;
        const Profile* temperature = nullptr;
    };

    std::size_t node_count_ = 0;
    std::vector<std::size_t> unknown_;   // by position: index among the unknowns, or no_unknown
    std::vector<std::size_t> position_;  // by unknown
    std::vector<double> capacitance_;    // by unknown; 0 for an arithmetic node
    std::vector<const TemperatureTable*> capacitance_tables_;  // by unknown; none for a constant
    std::vector<double> lowest_capacitance_;  // by unknown: the least its table reaches
    std::vector<std::size_t> table_unknowns_;  // those with a capacitance table
    std::vector<char> arithmetic_;       // by unknown
    bool any_arithmetic_ = false;
    // By unknown: the magnitudes of the couplings' slopes summed, those that are constants and
    // those that are a multiple of the node's cube in kelvin; above the slope of its flows by
    // far more than rounding.
    std::vector<double> slope_bound_constant_, slope_bound_of_cube_;
    std::vector<double> constant_load_;  // by position
    double constant_load_total_ = 0.0;
    std::vector<TimedLoad> timed_loads_;
    std::vector<Boundary> boundaries_;
    std::vector<const Profile*> tables_;  // every profile with breakpoints
    Couplings couplings_;
    SymmetricPattern pattern_;
    std::vector<std::uint32_t> diagonal_;  // by unknown: its diagonal entry among the values
    std::vector<double> initial_;          // by position

    // By unknown: -d f / d T of its own temperature, W/K; while groups of negligible nodes
    // are found, a union-find forest of the marked ones, and at each group's root its
    // capacitance and the slope of the couplings leaving it.
    std::vector<double> self_slope_;
    std::vector<std::size_t> group_;
    std::vector<double> group_capacitance_, group_exit_;
};

}  // namespace zelhost
