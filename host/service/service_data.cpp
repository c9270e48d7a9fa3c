#include "service/service_data.hpp"

#include <algorithm>

namespace zelhost {

std::int32_t generic_entity_count(const Model& model) { return static_cast<std::int32_t>(model.generics.size()); }

std::optional<std::int32_t> generic_identifier(const Model& model, std::int32_t sequence) {
    if (sequence < 1 || static_cast<std::size_t>(sequence) > model.generics.size()) return std::nullopt;
    return model.generics[static_cast<std::size_t>(sequence) - 1].identifier;
}

const GenericEntity* find_generic_entity(const Model& model, std::int32_t identifier) {
    for (const GenericEntity& entity : model.generics)
        if (entity.identifier == identifier) return &entity;
    return nullptr;
}

std::optional<std::vector<std::int32_t>> group_node_positions(const Model& model, std::string_view padded_name) {
    for (const NodeGroup& group : model.groups) {
        if (!equal_blank_padded(group.name, padded_name)) continue;
        std::vector<std::int32_t> positions;
        for (std::size_t index : group.nodes) positions.push_back(static_cast<std::int32_t>(index + 1));
        return positions;
    }
    return std::nullopt;
}

const Node* node_at_position(const Model& model, std::int32_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > model.nodes.size()) return nullptr;
    return &model.nodes[static_cast<std::size_t>(position) - 1];
}

const Node* find_node_by_short_name(const Model& model, std::string_view padded_name) {
    for (const Node& node : model.nodes)
        if (node.name.size() <= short_name_max && equal_blank_padded(node.name, padded_name)) return &node;
    return nullptr;
}

const Node* find_node_by_long_name(const Model& model, std::string_view padded_name) {
    for (const Node& node : model.nodes)
        if (!node.long_name.empty() && equal_blank_padded(node.long_name, padded_name)) return &node;
    return nullptr;
}

bool equal_blank_padded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (a.substr(0, common) != b.substr(0, common)) return false;
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

void assign_blank_padded(char* field, std::size_t length, std::string_view text) {
    const std::size_t copied = std::min(length, text.size());
    std::copy_n(text.data(), copied, field);
    std::fill(field + copied, field + length, ' ');
}

}  // namespace zelhost
