// What the host's service routines answer, taken from the model. Pure functions: the
// routines the library calls only have to move these values into its arguments.
#pragma once

#include "model/model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zelhost {

// Number of generic entities (GENERICINDEX with 0, 0).
std::int32_t generic_entity_count(const Model& model);

// Identifier of entity number sequence, counted from 1 (GENERICINDEX with a sequence
// number); nothing outside 1 .. count.
std::optional<std::int32_t> generic_identifier(const Model& model, std::int32_t sequence);

// The entity with this identifier (GENERIC), or null.
const GenericEntity* find_generic_entity(const Model& model, std::int32_t identifier);

// Node positions, from 1, of the group named by a blank-padded name such as NAMAR gets
// ("HTR    "); trailing blanks are ignored, case is not. Nothing for an unknown group.
std::optional<std::vector<std::int32_t>> group_node_positions(const Model& model, std::string_view padded_name);

// The node at a position counted from 1 (NAMEEXP), or null outside 1 .. node count.
const Node* node_at_position(const Model& model, std::int32_t position);

// The node named by a blank-padded short name of LONGNAME_DLL. A name longer than
// short_name_max characters has no short form, so such a node is never found.
const Node* find_node_by_short_name(const Model& model, std::string_view padded_name);

// The node whose long name is this blank-padded text; nodes without one are never found.
const Node* find_node_by_long_name(const Model& model, std::string_view padded_name);

// Fixed-length character assignment: truncates or pads with blanks.
void assign_blank_padded(char* field, std::size_t length, std::string_view text);

}  // namespace zelhost
