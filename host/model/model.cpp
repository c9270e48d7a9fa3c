#include "model/model.hpp"

namespace zelhost {

std::optional<std::size_t> Model::find_node(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return i;
    return std::nullopt;
}

const NodeGroup* Model::find_group(std::string_view name) const {
    for (const NodeGroup& group : groups)
        if (group.name == name) return &group;
    return nullptr;
}

}  // namespace zelhost
