// Tables of nodes, conductors, radiation couplings and loads in CSV files that a model
// names under [tables]: what engineers export from other tools for models too big to
// write by hand. A table is read in one pass, a line at a time, so that reading takes
// time and memory in proportion to the model, not to a document tree of it. The format
// is in model-format.md.
#pragma once

#include "model/coupling_kinds.h"
#include "model/model.h"
#include "model/read_checks.h"
#include "model/read_model.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelhost {


enum class TableKind {
#define ZELHOST_TABLE_KIND(kind) kind,
    ZELHOST_TABLE_KINDS(ZELHOST_TABLE_KIND)
#undef ZELHOST_TABLE_KIND
};
#define ZELHOST_TABLE_KIND(kind) +1
inline constexpr int table_kind_count = 0 ZELHOST_TABLE_KINDS(ZELHOST_TABLE_KIND);
#undef ZELHOST_TABLE_KIND

// A place in the model file (file empty) or in one of its tables (file: its path); line
// and column from 1.
struct Place {
    const std::string* file = nullptr;
    int line = 0;
    int column = 0;
};

// The model as far as it is read, as a table adds to it.
class TableTarget {
public:
    virtual Model& model() = 0;
    virtual std::optional<std::size_t> node_named(std::string_view name) const = 0;
    // Room for this many more nodes.
    virtual void reserve_nodes(std::size_t count) = 0;
    // Adds a node whose values are checked; a name defined before fails at name_at.
    virtual void add_node(Node node, const Place& name_at, const Place& capacitance_at) = 0;

protected:
    ~TableTarget() = default;
};

// Reads the table at path (as the messages show it, so it must outlive the model's reading)
// into target. Throws ModelError at the first problem, with the table's path, line and
// column.
void read_table(TableKind kind, const std::string& path, TableTarget& target);

}  // namespace zelhost
