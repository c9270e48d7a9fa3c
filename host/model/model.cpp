#include "model/model.hpp"

#include <charconv>
#include <unordered_map>

namespace zelhost {

std::optional<std::string> run_settings_problem(const RunSettings& run) {
    const double steps = run.end_time / run.output_step;
    if (steps <= output_steps_max) return std::nullopt;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, steps, std::chars_format::scientific, 2);
    return "end_time / output_step makes " + std::string(buffer, written.ptr) +
           " output steps; a run takes at most 1e9";
}

std::vector<std::size_t> default_csv_temperatures(const Model& model) {
    std::vector<std::size_t> chosen;
    std::vector<char> taken(model.nodes.size(), 0);
    const auto take = [&](std::size_t node) {
        if (chosen.size() < default_csv_temperatures_max && !taken[node]) {
            taken[node] = 1;
            chosen.push_back(node);
        }
    };
    if (model.nodes.size() > default_csv_temperatures_max) {
        for (const GenericEntity& entity : model.generics)
            for (const std::string* name : {&entity.heater_group, &entity.sensor_group})
                if (const NodeGroup* group = model.find_group(*name))
                    for (std::size_t node : group->nodes) take(node);
    }
    for (std::size_t node = 0; node < model.nodes.size(); ++node) take(node);
    return chosen;
}

namespace {

std::string_view without_trailing_blanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

template <typename Key>
using Positions = std::unordered_map<Key, std::size_t>;

template <typename Key>
std::optional<std::size_t> look_up(const Positions<Key>& positions, const Key& key) {
    const auto found = positions.find(key);
    if (found == positions.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Positions, not pointers: a copy of the model shares the index and stays right.
struct Model::Index {
    std::size_t nodes = 0, groups = 0, generics = 0;  // what was indexed
    Positions<std::string> node, group, long_name;
    Positions<std::int32_t> generic;
};

const Model::Index& Model::index() const {
    if (index_ && index_->nodes == nodes.size() && index_->groups == groups.size() &&
        index_->generics == generics.size())
        return *index_;
    auto index = std::make_shared<Index>();
    index->nodes = nodes.size();
    index->groups = groups.size();
    index->generics = generics.size();
    // emplace keeps the first of repeated keys, as a search in file order finds it.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        index->node.emplace(nodes[i].name, i);
        if (!nodes[i].long_name.empty()) index->long_name.emplace(without_trailing_blanks(nodes[i].long_name), i);
    }
    for (std::size_t i = 0; i < groups.size(); ++i) index->group.emplace(groups[i].name, i);
    for (std::size_t i = 0; i < generics.size(); ++i) index->generic.emplace(generics[i].identifier, i);
    index_ = std::move(index);
    return *index_;
}

std::optional<std::size_t> Model::find_node(std::string_view name) const {
    return look_up(index().node, std::string(name));
}

const NodeGroup* Model::find_group(std::string_view name) const {
    const auto found = look_up(index().group, std::string(name));
    return found ? &groups[*found] : nullptr;
}

const GenericEntity* Model::find_generic(std::int32_t identifier) const {
    const auto found = look_up(index().generic, identifier);
    return found ? &generics[*found] : nullptr;
}

const Node* Model::find_node_by_long_name(std::string_view name) const {
    const auto found = look_up(index().long_name, std::string(without_trailing_blanks(name)));
    return found ? &nodes[*found] : nullptr;
}

}  // namespace zelhost
