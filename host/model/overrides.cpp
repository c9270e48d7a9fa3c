/*
 * Applies command-line KEY=VALUE overrides to a parsed model file's TOML tree before the model is
 * read from it. parse_path splits a key into a table kind, an entry name, a key and an optional
 * array element; Applier::find_entry matches that against the entries of the file's table;
 * Applier::apply parses the value as TOML and writes it in place. apply_overrides applies the
 * overrides in order and stops at the first problem, leaving the earlier ones applied. It also
 * refuses two overrides whose Reach values overlap. keys_of_one_value runs the same lookup on a
 * separate parse of model text without writing any value, and reports which keys name one value.
 */
#include "model/apply_overrides.h"

#include "model/coupling_kinds.h"
#include "model/model_input.h"
#include "model/model_tables.h"
#include "text/format.h"
#include "text/nearest.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <utility>

namespace zelhost {

// Splits at the first '=', so the value may itself hold '='; "a.b.c=x=y" gives the key "a.b.c" and
// the value "x=y".
std::optional<Override> parse_override(std::string_view argument, std::string& error) {
    const std::size_t equals = argument.find('=');
    // No '=', an empty key ("=5") or an empty value ("a.b.c=") is refused; the message shows the
    // argument as given.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == argument.size()) {
        error = "takes KEY=VALUE, e.g. node.p11.capacitance=150, not " + std::string(argument);
        return std::nullopt;
    }
    return Override{std::string(argument.substr(0, equals)), std::string(argument.substr(equals + 1))};
}

namespace {

// How the entries of a table are named in a key.
enum class Naming { none, name, boundary_name, pair, load_node, id };

// A first part of an override key, the top-level table of the model file it reaches, and how an
// entry in that table is picked by name.
struct Kind {
    const char* key;         // the key's first part
    const char* file_table;  // the table of the file it reaches
    Naming naming;
};

// Every kind of coupling is named by its two nodes.
#define ZELHOST_COUPLING_OVERRIDE(kind) {#kind, #kind, Naming::pair},
// The order here is the order in which table_keys lists the keys. Each key must be unique, because
// parse_path keeps the last entry that matches.
constexpr Kind kinds[] = {
    {"node", "node", Naming::name},          {"boundary", "node", Naming::boundary_name},
    ZELHOST_COUPLING_KINDS(ZELHOST_COUPLING_OVERRIDE)
    {"load", "load", Naming::load_node},     {"group", "group", Naming::name},
    {"generic", "generic", Naming::id},      {"requirement", "requirement", Naming::name},
    {"run", "run", Naming::none},            {"blocks", "blocks", Naming::none},
};
#undef ZELHOST_COUPLING_OVERRIDE

// "node, boundary, ... or blocks"
std::string table_keys() {
    std::string list;
    // The first key gets no separator, the last gets " or ", and every other gets ", ".
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        list += std::string(i == 0 ? "" : i + 1 == std::size(kinds) ? " or " : ", ") + kinds[i].key;
    return list;
}

struct KeyProblem {
    std::string message;
};

std::string single_quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string joined(const std::vector<std::string>& parts, std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t i = first; i < last; ++i) out += (i > first ? "." : "") + parts[i];
    return out;
}

// Nine digits at most, so std::stoul on the text can never go out of range.
bool all_digits(std::string_view s) {
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The string under key, or an empty string when the key is missing or its value is not a string;
// callers then match nothing against it.
std::string text_of(const toml::table& entry, std::string_view key) {
    const toml::node* value = entry.get(key);
    return value && value->is_string() ? value->as_string()->get() : std::string();
}

// The names of the nodes of the model's node tables, for a suggestion only: a table that
// cannot be read gives the names before its fault, and the reading of the model says the rest.
class NodeNames final : public TableTarget {
public:
    // Node rows need no model, so a scratch model stands in and nothing is added to it.
    Model& model() override { return scratch_; }
    // No name is ever known, and a duplicate name never fails here; node tables only add nodes, so
    // this is not looked up for them.
    std::optional<std::size_t> node_named(std::string_view) const override { return std::nullopt; }
    void reserve_nodes(std::size_t) override {}
    void add_node(Node node, const Place&, const Place&) override { names.push_back(std::move(node.name)); }
    std::vector<std::string> names;

private:
    Model scratch_;
};

// [tables].node may be one path or an array of paths. Non-string elements are skipped, and a
// missing entry gives no names.
std::vector<std::string> node_table_names(const toml::table& root, const std::string& model_file) {
    NodeNames target;
    const toml::node* listed = root["tables"]["node"].node();
    if (!listed) return target.names;
    std::vector<std::string> files;
    if (const toml::array* array = listed->as_array()) {
        for (const toml::node& file : *array)
            if (file.is_string()) files.push_back(file.as_string()->get());
    } else if (listed->is_string()) {
        files.push_back(listed->as_string()->get());
    }
    // A relative table path counts from the model file's folder. When model_file is empty,
    // parent_path is empty and the path stays relative to the current folder.
    const std::filesystem::path folder = std::filesystem::u8path(model_file).parent_path();
    for (const std::string& file : files) {
        const std::filesystem::path path = std::filesystem::u8path(file);
        const std::string where = path.is_absolute() ? file : (folder / path).u8string();
        // A table that fails keeps the names it added before the fault, and the next table is
        // still read.
        try {
            read_table(TableKind::node, where, target);
        } catch (const ModelError&) {
        }
    }
    return target.names;
}

// One override's key taken apart: the table, the entry's name, the key, and an element.
struct Path {
    const Kind* kind = nullptr;
    std::string name;
    std::string key;
    std::size_t element = 0;  // from 1; 0: the whole value
};

// Every problem is thrown as a KeyProblem, which apply_overrides turns into the override's error.
Path parse_path(const std::string& key) {
    std::vector<std::string> parts;
    // Empty parts are kept, as in "node..x" or a trailing '.', so the check below can refuse them.
    for (std::size_t start = 0;;) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Path path;
    // On an unknown first part, the nearest known key is suggested with the rest of the key after
    // it, e.g. "nod.p1.capacitance" suggests "node.p1.capacitance".
    for (const Kind& kind : kinds)
        if (parts[0] == kind.key) path.kind = &kind;
    if (!path.kind) {
        std::vector<std::string> tables;
        for (const Kind& kind : kinds) tables.push_back(kind.key);
        const auto meant = nearest(parts[0], tables);
        throw KeyProblem{"no table " + single_quoted(parts[0]) + " in a model" +
                      (meant ? " (did you mean " + *meant + key.substr(parts[0].size()) + "?)"
                             : "; keys begin with " + table_keys())};
    }
    std::size_t last = parts.size();
    // A last part of digits is an element only if at least three parts remain and the kind is
    // named, or the key has exactly three parts. So "node.p1.temperature.2" gives element 2,
    // "run.steps.3" gives element 3, and "run.a.b.4" is left whole and refused below.
    if (last >= 3 && all_digits(parts[last - 1]) && (path.kind->naming != Naming::none || last == 3)) {
        path.element = static_cast<std::size_t>(std::stoul(parts[last - 1]));
        if (path.element == 0) throw KeyProblem{"elements of an array count from 1"};
        --last;
    }
    const std::size_t name_parts = path.kind->naming == Naming::none ? 0 : 1;
    // A named kind needs at least KIND.NAME.KEY, and an unnamed kind needs exactly KIND.KEY once
    // any element is taken off.
    if (last < 2 + name_parts || (name_parts == 0 && last != 2))
        throw KeyProblem{name_parts == 0 ? std::string("a key of [") + path.kind->key + "] is written " + path.kind->key + ".KEY"
                                      : std::string("a key of [[") + path.kind->file_table + "]] is written " +
                                            path.kind->key + ".NAME.KEY"};
    for (std::size_t i = 0; i < last; ++i)
        if (parts[i].empty()) throw KeyProblem{"the key has an empty part"};
    // Every part between the kind and the key forms the name, dots included:
    // "node.a.b.capacitance" names node "a.b".
    path.name = joined(parts, 1, last - 1);
    path.key = parts[last - 1];
    return path;
}

// The value a key reaches: an entry of the file's tables (whatever name or place the key gave
// it), its key, and an element of that or the whole value.
struct Reach {
    const toml::table* entry = nullptr;
    std::string key;
    std::size_t element = 0;

    // One value set twice: the same, or an array and one of its elements.
    bool overlaps(const Reach& other) const {
        // One entry pointer and one key, with the elements equal or either one the whole array. So
        // "x.2" overlaps "x" but not "x.3".
        return entry == other.entry && key == other.key &&
               (element == 0 || other.element == 0 || element == other.element);
    }
};

class Applier {
public:
    Applier(toml::table& root, std::string model_file) : root_(root), model_file_(std::move(model_file)) {}

    // Finds what a key reaches without parsing or writing a value. For an unnamed kind, find_entry
    // can still add an empty top-level table.
    Reach locate(const std::string& key) {
        const Path path = parse_path(key);
        return {&find_entry(path), path.key, path.element};
    }

    Reach apply(const Override& o) {
        const Path path = parse_path(o.key);
        toml::table& entry = find_entry(path);
        const Reach reach{&entry, path.key, path.element};
        // The entry is found before the value is parsed, so a key problem is reported even when
        // the value is also bad.
        toml::parse_result parsed = parse_value(o);
        toml::node& value = *parsed.table().get("v");
        if (path.element == 0) {
            // The key carries the value's source region, which names the override, so later
            // messages about this value point at it.
            const toml::source_region where = value.source();
            entry.insert_or_assign(toml::key(path.key, where), std::move(value));
            return reach;
        }
        toml::array* array = entry.get_as<toml::array>(path.key);
        const std::string what = std::string(path.kind->key) + " " + path.name + "'s " + single_quoted(path.key);
        if (!array) throw KeyProblem{what + " is not an array the model gives, so it has no element " +
                                  std::to_string(path.element)};
        if (path.element > array->size())
            throw KeyProblem{what + " has " + std::to_string(array->size()) + " elements, not " +
                          std::to_string(path.element)};
        // Elements count from 1 in keys; the bound check above keeps element - 1 inside the array.
        array->replace(array->cbegin() + static_cast<std::ptrdiff_t>(path.element - 1), std::move(value));
        return reach;
    }

private:
    toml::table& find_entry(const Path& path) {
        const Kind& kind = *path.kind;
        if (kind.naming == Naming::none) {
            // An unnamed table missing from the file is created empty, so "run.KEY" can add a key
            // to a model with no [run]. A value there that is not a table is refused.
            toml::node* table = root_.get(kind.file_table);
            if (!table) {
                root_.insert(kind.file_table, toml::table{});
                table = root_.get(kind.file_table);
            }
            if (!table->is_table()) throw KeyProblem{std::string("the model's ") + single_quoted(kind.file_table) + " is not a table"};
            return *table->as_table();
        }
        // Only table elements of the [[...]] array count as entries; other elements are neither
        // named nor counted for places.
        std::vector<toml::table*> entries;
        if (toml::array* array = root_.get_as<toml::array>(kind.file_table))
            for (toml::node& element : *array)
                if (toml::table* t = element.as_table()) entries.push_back(t);

        std::vector<std::string> names;  // each entry's name, for suggestions
        std::vector<toml::table*> found;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            toml::table& entry = *entries[i];
            std::vector<std::string> own;
            switch (kind.naming) {
                case Naming::name:
                case Naming::boundary_name: own = {text_of(entry, "name")}; break;
                case Naming::load_node: own = {text_of(entry, "node")}; break;
                case Naming::id: {
                    const toml::node* id = entry.get("id");
                    // An entry without an integer id is named by its place among the entries, from
                    // 1.
                    own = {id && id->is_integer() ? std::to_string(id->as_integer()->get()) : std::to_string(i + 1)};
                    break;
                }
                case Naming::pair: {
                    const toml::array* between = entry.get_as<toml::array>("between");
                    // An entry whose "between" is missing or does not hold two values gets no name
                    // and is never matched by name.
                    if (!between || between->size() != 2) break;
                    const std::string a = between->get(0)->value_or(std::string());
                    const std::string b = between->get(1)->value_or(std::string());
                    // A coupling answers to both orders, so "conductor.a-b" and "conductor.b-a"
                    // reach the same entry. Only the first order is offered in suggestions.
                    own = {a + "-" + b, b + "-" + a};
                    break;
                }
                case Naming::none: break;
            }
            if (!own.empty()) names.push_back(own[0]);
            if (std::find(own.begin(), own.end(), path.name) != own.end()) found.push_back(&entry);
        }
        // Couplings and loads may share names, so a number that matches no name picks the entry at
        // that place, from 1. Out of range, nothing is found.
        const bool by_place = kind.naming == Naming::pair || kind.naming == Naming::load_node;
        if (found.empty() && by_place && all_digits(path.name)) {
            const std::size_t place = std::stoul(path.name);
            if (place >= 1 && place <= entries.size()) found.push_back(entries[place - 1]);
        }
        const std::string entry_name = std::string(kind.key) + " " + single_quoted(path.name);
        // Several entries sharing the name are refused rather than all being set.
        if (found.size() > 1)
            throw KeyProblem{std::to_string(found.size()) + " [[" + kind.file_table + "]] entries are " + entry_name +
                          "; name one by its place among them, from 1 (" + kind.key + ".N." + path.key + ")"};
        if (found.empty()) {
            // Overrides change the model file's text; rows of its CSV tables are not in it.
            const bool in_tables = static_cast<bool>(root_["tables"][kind.file_table]);
            // The CSV node tables are read only when the file's own node names give no suggestion,
            // since reading them costs a pass over each table.
            if (in_tables && std::string_view(kind.file_table) == "node" && !nearest(path.name, names)) {
                // The name the user misspelt may well be a row's: say so rather than nothing.
                const std::vector<std::string> rows = node_table_names(root_, model_file_);
                if (const auto row = nearest(path.name, rows))
                    throw KeyProblem{"the model file has no " + entry_name + " (did you mean " + std::string(kind.key) +
                                  "." + *row + "." + path.key + "? node " + single_quoted(*row) +
                                  " is a row of its [tables], and a row cannot be set: give the node in the model file)"};
            }
            const auto meant = nearest(path.name, names);
            throw KeyProblem{"the model has no " + entry_name +
                          (meant ? " (did you mean " + std::string(kind.key) + "." + *meant + "." + path.key + "?)" : "") +
                          (in_tables ? std::string("; the rows of its [tables] cannot be set") : std::string())};
        }
        // boundary.NAME reaches only a node whose "boundary" is true; a missing flag or a
        // non-boolean one counts as false.
        if (kind.naming == Naming::boundary_name) {
            const toml::node* boundary = found[0]->get("boundary");
            if (!boundary || !boundary->value_or(false))
                throw KeyProblem{"node " + single_quoted(path.name) + " is not a boundary node (node." + path.name + "." +
                              path.key + " reaches it)"};
        }
        return *found[0];
    }

    // The value as TOML reads it, or else as a string; either way its source names the override.
    static toml::parse_result parse_value(const Override& o) {
        // Checked before parsing, so the text after "v = " cannot start another key-value line.
        if (o.value.find_first_of("\r\n") != std::string::npos) throw KeyProblem{"the value holds a line break"};
        if (auto problem = model_text_problem(o.value)) throw KeyProblem{problem->message};
        const std::string source = o.source();
        // The source name given to the parser is the override's, so a region in the parsed value
        // names the override.
        toml::parse_result parsed = toml::parse("v = " + o.value, std::string_view(source));
        // Text that TOML cannot read, or that yields anything but the one key v, becomes a string.
        // For example, "fast" becomes the string "fast", while "150" stays an integer.
        if (!parsed || parsed.table().size() != 1 || !parsed.table().get("v")) {
            std::string escaped;
            // Quotes and backslashes are escaped so the text reads back unchanged inside a basic
            // string.
            for (char c : o.value) {
                if (c == '"' || c == '\\') escaped += '\\';
                escaped += c;
            }
            parsed = toml::parse("v = \"" + escaped + "\"", std::string_view(source));
            if (!parsed) throw KeyProblem{"the value cannot be read"};
        }
        return parsed;
    }

    toml::table& root_;
    std::string model_file_;  // where the model's tables are found from; empty: the current folder
};

}  // namespace

std::optional<ModelError> apply_overrides(toml::table& root, const std::vector<Override>& overrides,
                                          const std::string& model_file) {
    // Two names of one value (node.X and boundary.X, conductor.a-b and conductor.b-a, an
    // array and its element) are one value given twice, as much as the same key twice.
    std::vector<Reach> reached;
    Applier applier(root, model_file);
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const Override& o = overrides[i];
        ModelError error;
        error.file = o.source();
        error.from_override = true;
        try {
            // An override is applied before it is compared, so when an error returns, this one and
            // every earlier one are already in root.
            reached.push_back(applier.apply(o));
        } catch (const KeyProblem& problem) {
            error.message = printable(problem.message);
            return error;
        }
        // Each new reach is compared with every earlier one, so n overrides take n²/2 comparisons.
        // The message tells apart the same key written twice and two names for one value.
        for (std::size_t j = 0; j < i; ++j)
            if (reached[j].overlaps(reached.back())) {
                error.message = overrides[j].key == o.key
                                    ? "the key " + printable(o.key) + " is set twice"
                                    : printable(o.key) + " sets the value that " + printable(overrides[j].key) +
                                          " sets already; give each value once, under one name";
                return error;
            }
    }
    return std::nullopt;
}

std::vector<std::pair<std::size_t, std::size_t>> keys_of_one_value(std::string_view model_text,
                                                                   const std::vector<std::string>& keys) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Text that does not parse gives no pairs rather than an error.
    toml::parse_result parsed = toml::parse(model_text);
    if (!parsed) return pairs;
    // An empty model_file makes a node-table suggestion look for tables relative to the current
    // folder.
    Applier applier(parsed.table(), "");
    std::vector<std::optional<Reach>> reached;
    for (const std::string& key : keys) {
        try {
            reached.push_back(applier.locate(key));
        } catch (const KeyProblem&) {
            // A key that reaches nothing stays in the list as nullopt, so indices keep matching
            // keys, and it pairs with none.
            reached.push_back(std::nullopt);
        }
    }
    // Pairs are reported as (i, j) with i < j, in the order the keys are given.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            if (reached[i] && reached[j] && reached[i]->overlaps(*reached[j])) pairs.emplace_back(i, j);
    return pairs;
}

}  // namespace zelhost
