// The thermal network as the solver reads it: nodes, couplings and loads, in the units
// and indexes of model.h, and nothing of a run's settings, requirements or reports.
//
// Temperatures are in degrees Celsius everywhere; radiation converts to kelvin internally.
// Node references are 0-based indexes into ThermalNetwork::nodes; the arrays handed to the
// library use node positions counted from 1, so position = index + 1.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zelhost {

// Stefan-Boltzmann constant, W/(m^2 K^4).
inline constexpr double stefan_boltzmann = 5.670374419e-8;
inline constexpr double celsius_to_kelvin = 273.15;

// A value that may follow a table in time: linear between the points, held before the
// first and after the last; with a period, the table repeats (time taken modulo it).
// A constant is a table of one point.
struct Profile {
    std::vector<double> times;   // s, strictly increasing
    std::vector<double> values;  // one per time
    double period = 0.0;         // s; 0: no repetition

    static Profile constant(double value) { return Profile{{0.0}, {value}, 0.0}; }
    bool is_constant() const { return values.size() == 1; }

    // The value at time t. Where a periodic table jumps at the end of the period,
    // from_left picks the value just before t instead of the one from t on.
    double at(double t, bool from_left = false) const;

    // The first time after t where the profile has a corner or a jump; infinity for none.
    double next_breakpoint(double t) const;
};

// A property that varies with temperature: linear between its points, held at the first
// value below the first point and at the last above the last. Empty: the property is a
// constant, given beside it.
class TemperatureTable {
public:
    TemperatureTable() = default;
    // temperatures (degC) strictly increasing, one value for each; the reader checks them.
    TemperatureTable(std::vector<double> temperatures, std::vector<double> values);

    bool empty() const { return !points_; }
    const std::vector<double>& temperatures() const;
    const std::vector<double>& values() const;

    double at(double t) const;
    // d value / dT: that of the segment t lies in (the upper one at a point), 0 beyond the ends.
    double slope(double t) const;
    // The integral of the value over temperature from 0 degC to t: for a capacitance, the
    // heat stored, J, measured from 0 degC.
    double integral(double t) const;
    // The temperature at which integral() is e: integral() increases wherever the values are
    // > 0, as the reader requires.
    double temperature_of_integral(double e) const;

private:
    struct Points {
        std::vector<double> temperatures, values;
        std::vector<double> integrals;  // from the first point to each point
        double integral_at_zero = 0.0;  // from the first point to 0 degC
        std::size_t segment(double t) const;  // i with temperatures[i] <= t < temperatures[i + 1]
        double at(double t) const;
        double from_first(double t) const;  // the integral from the first point to t
    };
    // Held apart and shared by copies, as a table never changes once made: most nodes and
    // conductors have none, and each of them then holds 16 bytes for it, not 80.
    std::shared_ptr<const Points> points_;
};

struct Node {
    std::string name;
    // J/K; 0 for an arithmetic node; unused for a boundary node. With a table, the table's
    // value at the initial temperature, and the table rules.
    double capacitance = 0.0;
    double initial_temperature = 0.0;  // degC; for a boundary node, its temperature's value at 0
    bool boundary = false;
    Profile boundary_temperature;      // degC; a boundary node follows it for the whole run
    std::string long_name;             // what LONGNAME_DLL answers for the node; may be empty
    TemperatureTable capacitance_table;  // J/K over degC; empty for a constant

    // Holds no heat: its flows balance at every instant.
    bool arithmetic() const { return !boundary && capacitance == 0.0; }
};

struct LinearConductor {
    std::size_t a = 0, b = 0;  // node indexes
    // W/K. With a table, over the mean of the two nodes' temperatures, the table's value at
    // the mean of their initial temperatures, and the table rules.
    double conductance = 0.0;
    TemperatureTable conductance_table;
    // W/K over time (over = "time"), instead of a table over temperature: conductance is
    // its value at 0 and the table rules. Held apart, as conductance_table is; null for none.
    std::shared_ptr<const Profile> conductance_over_time;
};

struct RadiativeConductor {
    std::size_t a = 0, b = 0;  // node indexes
    double area = 0.0;         // m^2
    double emissivity = 0.0;   // effective emissivity of the exchange
    double view_factor = 1.0;

    // Heat flow a -> b is conductance() * (Ta^4 - Tb^4), temperatures in kelvin.
    double conductance() const { return stefan_boltzmann * area * emissivity * view_factor; }
};

struct HeatLoad {
    std::size_t node = 0;  // node index
    Profile power;         // W
};

struct ThermalNetwork {
    std::vector<Node> nodes;
    std::vector<LinearConductor> conductors;
    std::vector<RadiativeConductor> radiation;
    std::vector<HeatLoad> loads;
};

}  // namespace zelhost
