/*
 * Answers the host's service queries from a Model: how many generic entities there are and their
 * identifiers, lookups of nodes by position or by blank-padded name, and the node positions of a
 * group. Sequence numbers and positions count from 1 while the model's vectors count from 0, so
 * each lookup shifts by one and rejects values outside 1 .. size. Blank-padded names lose their
 * trailing blanks before lookup, and assign_blank_padded writes text back into fixed-length
 * character fields.
 */
#include "service/service_data.h"

#include "text/format.h"

#include <algorithm>

namespace zelhost {

std::int32_t generic_entity_count(const Model& model) { return static_cast<std::int32_t>(model.generics.size()); }

std::optional<std::int32_t> generic_identifier(const Model& model, std::int32_t sequence) {
    // Sequence 3 reads generics[2]; 0, negatives and anything past the size give nothing.
    if (sequence < 1 || static_cast<std::size_t>(sequence) > model.generics.size()) return std::nullopt;
    return model.generics[static_cast<std::size_t>(sequence) - 1].identifier;
}

const GenericEntity* find_generic_entity(const Model& model, std::int32_t identifier) {
    return model.find_generic(identifier);
}

// Names hold no blanks, so a padded name is the name with blanks after it.
std::optional<std::vector<std::int32_t>> group_node_positions(const Model& model, std::string_view padded_name) {
    const NodeGroup* group = model.find_group(without_trailing_blanks(padded_name));
    if (group == nullptr) return std::nullopt;
    std::vector<std::int32_t> positions;
    // The group holds node indexes from 0, so index 4 becomes position 5.
    for (std::size_t index : group->nodes) positions.push_back(static_cast<std::int32_t>(index + 1));
    return positions;
}

const Node* node_at_position(const Model& model, std::int32_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > model.nodes.size()) return nullptr;
    return &model.nodes[static_cast<std::size_t>(position) - 1];
}

const Node* find_node_by_short_name(const Model& model, std::string_view padded_name) {
    const auto index = model.find_node(without_trailing_blanks(padded_name));
    // The length test is on the stored name, so a node found by its trimmed name is still refused
    // when that name exceeds short_name_max.
    if (!index || model.nodes[*index].name.size() > short_name_max) return nullptr;
    return &model.nodes[*index];
}

const Node* find_node_by_long_name(const Model& model, std::string_view padded_name) {
    return model.find_node_by_long_name(padded_name);
}

void assign_blank_padded(char* field, std::size_t length, std::string_view text) {
    // Text longer than the field is cut at length; 3 characters in a field of 8 are followed by 5
    // blanks. No terminating null is written.
    const std::size_t copied = std::min(length, text.size());
    std::copy_n(text.data(), copied, field);
    std::fill(field + copied, field + length, ' ');
}

}  // namespace zelhost
