// Generated thermal networks for measuring zelhost beside other solvers. One generator
// feeds every side: zelhost reads the model file written from the generated model, the
// other solvers take the generated model itself, and the file holds every number in its
// shortest exact form, so both solve the same equations to the last bit.
//
// Every network runs 1800 s with outputs every 60 s, from temperatures spread over
// 10 to 30 degC, radiating or conducting to boundaries at fixed temperatures, with a few
// nodes heated. Node names are n1, n2, ... in file order; the boundaries come last.
#pragma once

#include "model/model.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zelbench {

#define ZELBENCH_FAMILIES(X)                                                                                       \
    X(plate, "2-D plate: conduction to the 4 neighbours, every node radiating to space, 2 % heated")                \
    X(stiff_plate, "the plate with 1 % of its nodes at 1e-5 of the capacitance")                                     \
    X(chain, "chain alternating nodes with capacitance and arithmetic nodes, all radiating to space")                \
    X(enclosure, "enclosures of 100 surfaces, each radiating to all others of its enclosure, walls to the outside") \
    X(random, "random geometric network: nodes at random points, each conducting to 3 near ones; capacitances over 4 decades")

enum class Family {
#define ZELBENCH_ENUM(name, what) name,
    ZELBENCH_FAMILIES(ZELBENCH_ENUM)
#undef ZELBENCH_ENUM
};

std::optional<Family> family_named(std::string_view name);
const char* family_name(Family family);

// About `nodes` nodes with capacitance or arithmetic (the plate rounds to a square); the
// same family and size give the same network on every run and machine.
zelhost::Model generate_network(Family family, std::size_t nodes);

// The model in zelhost's TOML format.
void write_model_toml(const zelhost::Model& model, std::ostream& out);

// The model as zelhost's TOML file at path naming CSV tables of its nodes, conductors,
// radiation couplings and loads, written beside it (path's stem, then "-nodes.csv" and so
// on). False if a file cannot be written.
bool write_model_tables(const zelhost::Model& model, const std::string& path);

}  // namespace zelbench
