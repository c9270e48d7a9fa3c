/*
 * Builds the benchmark's thermal networks and writes them in zelhost's TOML format, either as one
 * file or as a TOML file naming CSV tables. A Builder, seeded by family, appends nodes first, then
 * boundaries, then couplings and loads to one Model, and finish hands that model back.
 * generate_network sends a family and size to its builder, and each builder uses its own fixed
 * seed, so the same request gives the same network. Every number is written through shortest,
 * whose text reads back to the same double.
 */
#include "networks.h"

#include "sweep/random.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zelbench {

using namespace zelhost;

namespace {

// Seconds: 1800 / 60 gives 30 output times after time 0.
constexpr double end_time = 1800.0;
constexpr double output_step = 60.0;
constexpr double space_temperature = -60.0;
constexpr double frame_temperature = 20.0;
// The most surfaces one enclosure gets; smaller requests make one smaller enclosure.
constexpr std::size_t enclosure_surfaces = 100;

// Appends to the model in call order, so the indices that node and boundary return are the ones
// conductor, radiation and load take; the seeded Random repeats its draws on every run.
class Builder {
public:
    explicit Builder(std::uint64_t seed) : random(seed) {
        model.run.end_time = end_time;
        model.run.output_step = output_step;
    }

    // Names count from one, so the node at index i is n(i+1); file order and index order agree.
    std::size_t node(double capacitance, double temperature) {
        Node n;
        n.name = "n" + std::to_string(model.nodes.size() + 1);
        n.capacitance = capacitance;
        n.initial_temperature = temperature;
        n.boundary_temperature = Profile::constant(temperature);
        model.nodes.push_back(std::move(n));
        return model.nodes.size() - 1;
    }
    // With uniform() over 0 to 1, the start temperatures spread over 10 to 30.
    double spread_temperature() { return 10.0 + 20.0 * random.uniform(); }

    // A boundary gets no capacitance; only its fixed temperature matters.
    std::size_t boundary(const char* name, double temperature) {
        Node n;
        n.name = name;
        n.boundary = true;
        n.initial_temperature = temperature;
        n.boundary_temperature = Profile::constant(temperature);
        model.nodes.push_back(std::move(n));
        return model.nodes.size() - 1;
    }

    // The two empty braces leave the conductor's remaining fields at their defaults.
    void conductor(std::size_t a, std::size_t b, double g) { model.conductors.push_back({a, b, g, {}, {}}); }
    void radiation(std::size_t a, std::size_t b, double area, double emissivity, double view_factor = 1.0) {
        model.radiation.push_back({a, b, area, emissivity, view_factor});
    }
    void load(std::size_t node, double watts) { model.loads.push_back({node, Profile::constant(watts)}); }

    // Moves the model out, so the Builder is spent after this call.
    Model finish() {
        model.run.csv_temperatures = default_csv_temperatures(model);
        model.run.csv_temperatures_chosen = false;
        return std::move(model);
    }

    Model model;
    Random random;
};

// Boundary nodes come after the network's own, so n1 .. nN are the nodes solved for.
Model plate(std::size_t nodes, bool stiff) {
    // Seed 2 gives the stiff plate draws of its own. Side is sqrt(nodes) rounded, at least 2: 1000
    // nodes give side 32, so 1024 nodes.
    Builder b(stiff ? 2 : 1);
    const std::size_t side = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(std::sqrt(double(nodes)))));
    for (std::size_t i = 0; i < side * side; ++i) {
        // One node in each hundred gets 1e-5 of the capacitance, which makes the system stiff.
        const bool tiny = stiff && i % 100 == 37;
        b.node(tiny ? 50.0e-5 : 50.0, b.spread_temperature());
    }
    const std::size_t space = b.boundary("space", space_temperature);
    const std::size_t frame = b.boundary("frame", frame_temperature);
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c) {
            const std::size_t i = r * side + c;
            if (c + 1 < side) b.conductor(i, i + 1, 0.5);
            if (r + 1 < side) b.conductor(i, i + side, 0.5);
            // Only the first column conducts to the frame; every node radiates to space, and one
            // node in fifty is heated with 2 W.
            if (c == 0) b.conductor(i, frame, 0.5);
            b.radiation(i, space, 0.01, 0.85);
            if (i % 50 == 7) b.load(i, 2.0);
        }
    return b.finish();
}

// Even places hold heat, odd ones (films) do not; the films radiate too, so their balance
// is nonlinear.
Model chain(std::size_t nodes) {
    Builder b(3);
    // At least two places, so the chain has one film at index 1.
    const std::size_t n = std::max<std::size_t>(nodes, 2);
    // Capacitance 0 at odd indices makes those nodes arithmetic: their balance is algebraic.
    for (std::size_t i = 0; i < n; ++i) b.node(i % 2 == 0 ? 50.0 : 0.0, b.spread_temperature());
    const std::size_t space = b.boundary("space", space_temperature);
    const std::size_t frame = b.boundary("frame", frame_temperature);
    // Only node 0 conducts to the frame; the rest reach it along the chain.
    b.conductor(frame, 0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n) b.conductor(i, i + 1, 1.0);
        b.radiation(i, space, 0.01, 0.85);
        if (i % 20 == 0) b.load(i, 1.0);
        // Index 11 is odd, so these loads heat films and the 1 W loads heat even nodes.
        if (i % 20 == 11) b.load(i, 0.5);
    }
    return b.finish();
}

// View factors of 1/(surfaces - 1): each surface sees the others of its enclosure alike.
Model enclosure(std::size_t nodes) {
    Builder b(4);
    // Enclosure count rounds nodes / surfaces to the nearest whole, at least 1: 250 nodes give
    // (250 + 50) / 100 = 3 enclosures, 300 nodes; 40 nodes give one enclosure of 40.
    const std::size_t surfaces = std::min(enclosure_surfaces, std::max<std::size_t>(nodes, 2));
    const std::size_t count = std::max<std::size_t>(1, (nodes + surfaces / 2) / surfaces);
    // Capacitance (20 to 80) is drawn before temperature; changing this order changes every
    // network of the family.
    for (std::size_t i = 0; i < count * surfaces; ++i) b.node(20.0 + 60.0 * b.random.uniform(), b.spread_temperature());
    const std::size_t outside = b.boundary("outside", -20.0);
    const double view = 1.0 / double(surfaces - 1);
    for (std::size_t e = 0; e < count; ++e) {
        const std::size_t first = e * surfaces;
        for (std::size_t s = 0; s < surfaces; ++s) {
            const std::size_t i = first + s;
            b.conductor(i, outside, 0.05 + 0.1 * b.random.uniform());
            // The modulo closes each ring: the last surface conducts back to the first.
            b.conductor(i, first + (s + 1) % surfaces, 0.2);
            // t starts past s, so each pair radiates once.
            for (std::size_t t = s + 1; t < surfaces; ++t) b.radiation(i, first + t, 0.05, 0.8, view);
        }
        b.load(first, 10.0);
        // Consecutive enclosures are linked through their second surfaces, making the whole one
        // connected network.
        if (e + 1 < count) b.conductor(first + 1, first + surfaces + 1, 0.3);
    }
    return b.finish();
}

// Nodes at random points of the unit square, each conducting to three others drawn from
// its own and the neighbouring cells of a grid of about four points a cell: a mesh's
// locality without its regularity, and in random order, so the solvers' orderings matter.
// (Without locality no ordering keeps a sparse factor sparse, for any solver.)
Model random_network(std::size_t nodes) {
    Builder b(5);
    const std::size_t n = std::max<std::size_t>(nodes, 4);
    // About four nodes a cell: 1000 nodes give sqrt(250) = 15.8, so 15 cells a side and 225 cells.
    const std::size_t cells = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(n) / 4.0)));
    std::vector<std::vector<std::size_t>> cell(cells * cells);
    std::vector<std::size_t> cell_of(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double capacitance = std::pow(10.0, 4.0 * b.random.uniform());  // 1 to 1e4 J/K
        b.node(capacitance, b.spread_temperature());
        const std::size_t x = b.random.below(cells), y = b.random.below(cells);
        cell_of[i] = y * cells + x;
        cell[cell_of[i]].push_back(i);
    }
    const std::size_t space = b.boundary("space", space_temperature);
    const std::size_t frame = b.boundary("frame", frame_temperature);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t x = cell_of[i] % cells, y = cell_of[i] / cells;
        std::vector<std::size_t> near;
        // The ternary keeps the unsigned index from wrapping below zero at the grid's edge, and
        // min stops at its far edge.
        for (std::size_t yy = y ? y - 1 : 0; yy <= std::min(y + 1, cells - 1); ++yy)
            for (std::size_t xx = x ? x - 1 : 0; xx <= std::min(x + 1, cells - 1); ++xx)
                for (std::size_t j : cell[yy * cells + xx])
                    if (j != i) near.push_back(j);
        // Three draws with replacement, so a node may get the same neighbour twice; a node alone
        // in its neighbourhood gets none. Conductance spans 0.5 e^-1.5 to 0.5 e^1.5, about 0.11 to
        // 2.2.
        for (int k = 0; k < 3 && !near.empty(); ++k)
            b.conductor(i, near[b.random.below(near.size())], 0.5 * std::exp(3.0 * (b.random.uniform() - 0.5)));
        if (i % 10 == 3) b.radiation(i, space, 0.01, 0.85);
        if (i % 20 == 9) b.conductor(i, frame, 0.5);
        if (i % 50 == 17) b.load(i, 1.0);
    }
    return b.finish();
}

// to_chars without a precision gives the shortest text that reads back exactly; 32 bytes hold any
// double's.
std::string shortest(double v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

}  // namespace

// Expands to one comparison per family, so a name must match the enumerator's spelling.
std::optional<Family> family_named(std::string_view name) {
#define ZELBENCH_MATCH(family, what) \
    if (name == #family) return Family::family;
    ZELBENCH_FAMILIES(ZELBENCH_MATCH)
#undef ZELBENCH_MATCH
    return std::nullopt;
}

const char* family_name(Family family) {
    switch (family) {
#define ZELBENCH_NAME(family, what) \
    case Family::family: return #family;
        ZELBENCH_FAMILIES(ZELBENCH_NAME)
#undef ZELBENCH_NAME
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

Model generate_network(Family family, std::size_t nodes) {
    switch (family) {
        case Family::plate: return plate(nodes, false);
        case Family::stiff_plate: return plate(nodes, true);
        case Family::chain: return chain(nodes);
        case Family::enclosure: return enclosure(nodes);
        case Family::random: return random_network(nodes);
    }
    // An empty model for a value outside the enumerators.
    return {};
}

namespace {

// The tolerance written is whatever the model holds; the generators never set it.
void write_run(const Model& model, std::ostream& out) {
    out << "[run]\nend_time = " << shortest(model.run.end_time) << "\noutput_step = " << shortest(model.run.output_step)
        << "\ntolerance = " << shortest(model.run.tolerance) << "\n";
}

}  // namespace

bool write_model_tables(const Model& model, const std::string& path) {
    // With no '.', rfind gives npos and the stem is the whole path; with no '/', npos + 1 is 0 and
    // base is the whole stem: "out/m.toml" gives stem "out/m" and base "m".
    const std::string stem = path.substr(0, path.rfind('.'));
    const std::string base = stem.substr(stem.find_last_of('/') + 1);
    // All five files open before writing; a failure to open shows only at the close check below.
    std::ofstream toml(path, std::ios::binary), nodes(stem + "-nodes.csv", std::ios::binary),
        conductors(stem + "-conductors.csv", std::ios::binary), radiation(stem + "-radiation.csv", std::ios::binary),
        loads(stem + "-loads.csv", std::ios::binary);
    write_run(model, toml);
    toml << "\n[tables]\nnode = \"" << base << "-nodes.csv\"\nconductor = \"" << base
         << "-conductors.csv\"\nradiation = \"" << base << "-radiation.csv\"\nload = \"" << base << "-loads.csv\"\n";
    nodes << "name,capacitance,temperature,boundary\n";
    for (const Node& n : model.nodes)
        nodes << n.name << ',' << (n.boundary ? "" : shortest(n.capacitance)) << ',' << shortest(n.initial_temperature)
              << (n.boundary ? ",true\n" : ",\n");
    conductors << "a,b,conductance\n";
    for (const LinearConductor& c : model.conductors)
        conductors << model.nodes[c.a].name << ',' << model.nodes[c.b].name << ',' << shortest(c.conductance) << '\n';
    radiation << "a,b,area,emissivity,view_factor\n";
    for (const RadiativeConductor& r : model.radiation)
        radiation << model.nodes[r.a].name << ',' << model.nodes[r.b].name << ',' << shortest(r.area) << ','
                  << shortest(r.emissivity) << ',' << shortest(r.view_factor) << '\n';
    loads << "node,power\n";
    // Only the first value of the power profile is written; the generated loads are all constant.
    for (const HeatLoad& l : model.loads) loads << model.nodes[l.node].name << ',' << shortest(l.power.values.front()) << '\n';
    // Closing flushes, so a write error shows in the stream state only after close.
    for (std::ofstream* file : {&toml, &nodes, &conductors, &radiation, &loads}) {
        file->close();
        if (!*file) return false;
    }
    return true;
}

void write_model_toml(const Model& model, std::ostream& out) {
    const auto name = [&](std::size_t i) { return "\"" + model.nodes[i].name + "\""; };
    write_run(model, out);
    for (const Node& n : model.nodes) {
        out << "\n[[node]]\nname = \"" << n.name << "\"\ntemperature = " << shortest(n.initial_temperature) << "\n";
        // A boundary carries no capacitance line.
        if (n.boundary)
            out << "boundary = true\n";
        else
            out << "capacitance = " << shortest(n.capacitance) << "\n";
    }
    for (const LinearConductor& c : model.conductors)
        out << "\n[[conductor]]\nbetween = [" << name(c.a) << ", " << name(c.b)
            << "]\nconductance = " << shortest(c.conductance) << "\n";
    for (const RadiativeConductor& r : model.radiation)
        out << "\n[[radiation]]\nbetween = [" << name(r.a) << ", " << name(r.b) << "]\narea = " << shortest(r.area)
            << "\nemissivity = " << shortest(r.emissivity) << "\nview_factor = " << shortest(r.view_factor) << "\n";
    for (const HeatLoad& l : model.loads)
        out << "\n[[load]]\nnode = " << name(l.node) << "\npower = " << shortest(l.power.values.front()) << "\n";
}

}  // namespace zelbench
