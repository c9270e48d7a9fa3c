/*
 * Turns a model's TOML text, with its --set overrides applied, into a Model whose values have all
 * been checked, and stops at the first problem. parse_text checks the raw text, parses it, applies
 * the overrides and hands the tree to a Reader; the Reader's ModelError becomes the ReadResult's
 * error. The Reader reads kinds in a fixed order: nodes, groups, couplings, loads, generics,
 * [run], [blocks], then requirements. Later kinds name earlier ones, and the CSV tables of a kind
 * are read right after its TOML entries. Each TOML table is read through a Section, which refuses
 * unknown keys and prefixes every message with what the table is.
 */
#include "model/toml.h"

#include "model/read_model.h"

#include "model/model_input.h"
#include "model/apply_overrides.h"
#include "model/coupling_kinds.h"
#include "model/model_tables.h"
#include "model/name_index.h"
#include "model/quantities.h"
#include "model/read_checks.h"
#include "text/format.h"
#include "text/nearest.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zelhost {

// A line of 0 or less means the problem has no place, so only the file is named, as in
// "model.toml: the model has no [run]"; otherwise the result reads like "model.toml:12:5:
// message".
std::string ModelError::to_string() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

namespace {

// A ModelError is raised at the first problem and caught once in parse_model: every check
// can then be written straight down, and nothing half-built ever leaves the reader. Its
// file is where the text came from: the model file, or a --set.
[[noreturn]] void fail_at(const toml::source_region& where, std::string message) {
    // The tree is parsed without a path (see parse_text), so the path is normally absent and the
    // empty file stands for the model file; parse_text fills in its name.
    throw ModelError{where.path ? *where.path : std::string(), static_cast<int>(where.begin.line),
                     static_cast<int>(where.begin.column), std::move(message)};
}

// A Place with no file is in the model file; otherwise its file is one of the CSV tables or a
// --set source.
[[noreturn]] void fail_at(const Place& where, std::string message) {
    throw ModelError{where.file ? *where.file : std::string(), where.line, where.column, std::move(message)};
}

// For problems of the file as a whole, which have no single place in it.
[[noreturn]] void fail_nowhere(std::string message) { throw ModelError{{}, 0, 0, std::move(message)}; }

Place place_of(const toml::source_region& where) {
    // The file is left null because the place is always in the model file's own text.
    return Place{nullptr, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column)};
}

// Any type not listed, the TOML date and time kinds, is named with one phrase; messages read as in
// "must be a number, not a string".
const char* type_phrase(const toml::node& value) {
    switch (value.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "an array";
        case toml::node_type::table: return "a table";
        default: return "a date or time";
    }
}

// Orders positions by line and then by column, which is file order.
bool before(const toml::source_position& a, const toml::source_position& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// One table of the file: the top level, [run], or one entry of [[node]] and the like.
// Messages are prefixed with what the table is ("node 'pcb'"), which sharpens once the
// entry's name is known.
class Section {
public:
    // Checking in the constructor means no value of a table is read before its keys have all been
    // vetted.
    Section(const toml::table& table, std::string what, std::initializer_list<std::string_view> known)
        : table_(table), what_(std::move(what)) {
        // A misspelt optional key would otherwise be silently ignored; report the first
        // one in file order (the table itself iterates in key order).
        const toml::key* first_unknown = nullptr;
        for (auto&& [key, value] : table) {
            (void)value;
            bool is_known = false;
            for (std::string_view k : known) is_known = is_known || key.str() == k;
            if (!is_known && (!first_unknown || before(key.source().begin, first_unknown->source().begin)))
                first_unknown = &key;
        }
        if (!first_unknown) return;
        // The first unknown key is offered the closest known key, so a [[node]] with capacitence =
        // 3 fails as "[[node]]: unknown key 'capacitence' (did you mean 'capacitance'?)" when
        // nearest finds a match.
        const std::optional<std::string> meant =
            nearest(first_unknown->str(), std::vector<std::string>(known.begin(), known.end()));
        fail_at(first_unknown->source(), what_ + ": unknown key " + in_quotes(first_unknown->str()) +
                                             (meant ? " (did you mean " + in_quotes(*meant) + "?)" : ""));
    }

    // Only messages raised after the rename carry the new prefix, so a fault in the name itself is
    // still reported against "[[node]]" and the like.
    void call_it(std::string what) { what_ = std::move(what); }

    [[noreturn]] void fail(const toml::node& at, const std::string& problem) const {
        fail_at(at.source(), what_ + ": " + problem);
    }

    const toml::node* find(std::string_view key) const { return table_.get(key); }

    // A missing key has no place of its own, so the fault points at the table that should hold it.
    const toml::node& require(std::string_view key) const {
        if (const toml::node* value = find(key)) return *value;
        fail_at(table_.source(), what_ + ": missing " + in_quotes(key));
    }

    // Integers are taken as doubles, so 5 and 5.0 read alike. A string fails as "must be a number,
    // not a string". TOML's inf and nan pass the type test but are refused by the finiteness
    // check.
    double number(const toml::node& value, std::string_view label) const {
        double result = 0.0;
        if (const auto* i = value.as_integer())
            result = static_cast<double>(i->get());
        else if (const auto* f = value.as_floating_point())
            result = f->get();
        else
            fail(value, std::string(label) + " must be a number, not " + type_phrase(value));
        if (!std::isfinite(result)) fail(value, std::string(label) + " must be a finite number");
        return result;
    }
    double number(std::string_view key) const { return number(require(key), in_quotes(key)); }

    double positive(std::string_view key) const {
        const toml::node& value = require(key);
        const double v = number(value, in_quotes(key));
        if (const auto problem = positive_problem(in_quotes(key), v)) fail(value, *problem);
        return v;
    }

    // For emissivity and view factor: a fraction that may reach 1 but not 0.
    double fraction(std::string_view key, std::optional<double> fallback = std::nullopt) const {
        const toml::node* value = find(key);
        if (!value && fallback) return *fallback;
        if (!value) value = &require(key);
        const double v = number(*value, in_quotes(key));
        if (const auto problem = fraction_problem(in_quotes(key), v)) fail(*value, *problem);
        return v;
    }

    // label() names the value in the message about it, made only for one.
    template <typename Label>
    const std::string& text_of(const toml::node& value, const Label& label) const {
        // The returned reference points into the parsed tree, so it is only good while the tree
        // lives; text() copies it for callers that keep it.
        const auto* s = value.as_string();
        if (!s) fail(value, label() + " must be a string, not " + type_phrase(value));
        return s->get();
    }
    std::string text(const toml::node& value, std::string_view label) const {
        return text_of(value, [label] { return std::string(label); });
    }
    std::string text(std::string_view key) const { return text(require(key), in_quotes(key)); }

    // An absent key yields an empty string rather than a fault. The limit counts bytes of the
    // string, not characters as a reader sees them.
    std::string short_text(std::string_view key, std::size_t max_length) const {
        const toml::node* value = find(key);
        if (!value) return {};
        std::string s = text(*value, in_quotes(key));
        if (s.size() > max_length) fail(*value, in_quotes(key) + too_long(s.size(), max_length));
        return s;
    }

    bool flag(std::string_view key, bool fallback) const {
        const toml::node* value = find(key);
        if (!value) return fallback;
        const auto* b = value->as_boolean();
        if (!b) fail(*value, in_quotes(key) + " must be true or false, not " + type_phrase(*value));
        return b->get();
    }

    float real(const toml::node& value, std::string_view label) const {
        const double v = number(value, label);
        // Checked against FLT_MAX before narrowing, so 1e39 fails instead of becoming an infinity;
        // values in range are rounded to the nearest float by the cast.
        if (std::fabs(v) > FLT_MAX) fail(value, std::string(label) + " does not fit a 4-byte REAL: " + shortest(v));
        return static_cast<float>(v);
    }

    std::int32_t integer(const toml::node& value, std::string_view label) const {
        const auto* i = value.as_integer();
        // Only a TOML integer passes, so 3.0 is refused; 3000000000 is an integer but fails the
        // range check below.
        if (!i) fail(value, std::string(label) + " must be an integer, not " + type_phrase(value));
        const std::int64_t v = i->get();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            fail(value, std::string(label) + " does not fit a 4-byte INTEGER: " + std::to_string(v));
        return static_cast<std::int32_t>(v);
    }

    const toml::array& array(const toml::node& value, std::string_view key) const {
        const auto* a = value.as_array();
        if (!a) fail(value, in_quotes(key) + " must be an array, not " + type_phrase(value));
        return *a;
    }
    const toml::array& array(std::string_view key) const { return array(require(key), key); }
    const toml::array* optional_array(std::string_view key) const {
        const toml::node* value = find(key);
        return value ? &array(*value, key) : nullptr;
    }

private:
    const toml::table& table_;
    std::string what_;
};

std::string element_label(std::string_view key, std::size_t index) {
    // Counts from 1 for the reader: index 2 of 'reals' gives "element 3 of 'reals'".
    return "element " + std::to_string(index + 1) + " of " + in_quotes(key);
}

// Lets node_index_ read the name of the node at an index, so the index needs only the node list as
// it stands.
struct NodeNames {
    const std::vector<Node>& nodes;
    const std::string& operator()(std::size_t i) const { return nodes[i].name; }
};

// Implements TableTarget so that read_table adds nodes and couplings from CSV files through the
// same index, duplicate check and model as the TOML entries.
class Reader : private TableTarget {
public:
    explicit Reader(std::string_view file_name) : file_name_(file_name) {}

    // Each kind of entry lets go of its part of the tree once it is read: a large file's tree
    // is held beside the model it becomes only as far as it is not yet read.
    Model read(toml::table& root_table) {
// Expands to the key of each coupling kind followed by a comma, so the top level knows every
// [[...]] the coupling list declares.
#define ZELHOST_KIND_KEY(kind) #kind,
        Section root(root_table, "top level",
                     {"node", ZELHOST_COUPLING_KINDS(ZELHOST_KIND_KEY) "load", "group", "generic", "run", "blocks",
                      "tables", "requirement"});
#undef ZELHOST_KIND_KEY
        // All table paths are resolved before any entry is read, so a bad [tables] entry fails
        // before the slower CSV reads begin.
        const auto tables = table_files(root);
        const auto read_tables = [&](TableKind kind) {
            for (const std::string& path : tables[static_cast<int>(kind)]) read_table(kind, path, *this);
        };
        // reserve(n) makes room in the model for n entries at once, instead of growing it by copies.
        const auto read_entries = [&](std::string_view key, void (Reader::*read_entry)(const toml::table&),
                                      const auto& reserve) {
            // Collected first, because the pointers point into the subtree that is erased once the
            // loop has read them all.
            const std::vector<const toml::table*> list = entries(root, key);
            reserve(list.size());
            for (const toml::table* t : list) (this->*read_entry)(*t);
            root_table.erase(key);
        };
        // Grows a list's capacity by n over what it already holds, so TOML entries and CSV rows of
        // one kind can each reserve in turn.
        const auto room_in = [](auto& list) { return [&list](std::size_t n) { list.reserve(list.size() + n); }; };
        // Nodes come first because every other kind names nodes; the empty check follows the CSV
        // tables, so a model whose nodes all come from a table passes.
        read_entries("node", &Reader::read_node, [this](std::size_t n) { reserve_nodes(n); });
        read_tables(TableKind::node);
        if (model_.nodes.empty()) fail_nowhere("the model has no [[node]]");
        // Groups are read before generics and requirements, which name them by group_reference and
        // find_group.
        read_entries("group", &Reader::read_group, room_in(model_.groups));
#define ZELHOST_READ_KIND(kind)                                                                    \
    read_entries(#kind, &Reader::read_##kind, room_in(model_.ZELHOST_COUPLING_LIST(kind))); \
    read_tables(TableKind::kind);
        // For each coupling kind, its TOML entries are read and then its CSV tables, in the order
        // the kind list gives.
        ZELHOST_COUPLING_KINDS(ZELHOST_READ_KIND)
#undef ZELHOST_READ_KIND
        check_arithmetic_nodes();
        read_entries("load", &Reader::read_load, room_in(model_.loads));
        read_tables(TableKind::load);
        read_entries("generic", &Reader::read_generic, room_in(model_.generics));
        const toml::node* run = root.find("run");
        if (!run) fail_nowhere("the model has no [run]");
        if (!run->is_table()) root.fail(*run, "'run' must be a table, written [run]");
        read_run(*run->as_table());
        // A fault of the run as a whole, given the repeated tables, is placed at the 'period' that
        // forces the most steps.
        if (const auto problem = run_problem(model_)) fail_at(most_repeated_table(), *problem);
        if (const toml::node* blocks = root.find("blocks")) {
            if (!blocks->is_table()) root.fail(*blocks, "'blocks' must be a table, written [blocks]");
            read_blocks(*blocks->as_table());
        }
        // Requirements come last because they may name nodes, groups and generics.
        for (const toml::table* t : entries(root, "requirement")) read_requirement(*t);
        return std::move(model_);
    }

    // Returns the resolved paths in the order [tables] named them, one per file named.
    std::vector<std::string> tables() const { return {table_paths_.begin(), table_paths_.end()}; }

private:
    Model& model() override { return model_; }

    std::optional<std::size_t> node_named(std::string_view name) const override {
        return node_index_.find(name, node_name_at());
    }

    NodeNames node_name_at() const { return NodeNames{model_.nodes}; }

    // The four lists are index-aligned with the nodes, so all four grow together.
    void reserve_nodes(std::size_t count) override {
        model_.nodes.reserve(model_.nodes.size() + count);
        node_places_.reserve(model_.nodes.size() + count);
        node_named_at_.reserve(model_.nodes.size() + count);
        node_index_.reserve(model_.nodes.size() + count);
    }

    // A [[node]] entry's name is new here (read_node saw to it); a table's row may not be.
    void add_node(Node node, const Place& name_at, const Place& capacitance_at) override {
        if (const auto seen = node_index_.insert(node.name, model_.nodes.size(), node_name_at())) {
            const Place& first = node_named_at_[*seen];
            const std::string where = first.file == name_at.file ? "on line " + std::to_string(first.line)
                                                                 : "at " + (first.file ? *first.file : file_name_) +
                                                                       ":" + std::to_string(first.line);
            fail_at(name_at, "node table: duplicate node name " + in_quotes(node.name) + " (first defined " + where + ")");
        }
        // Pushed in the same order as the node itself, so that index i of each list describes node
        // i.
        node_named_at_.push_back(name_at);
        node_places_.push_back(capacitance_at);
        model_.nodes.push_back(std::move(node));
    }

    // [tables]: for each kind of table, the CSV files named, relative to the model's folder.
    std::array<std::vector<std::string>, table_kind_count> table_files(const Section& root) {
        std::array<std::vector<std::string>, table_kind_count> files;
        const toml::node* value = root.find("tables");
        if (!value) return files;
        if (!value->is_table()) root.fail(*value, "'tables' must be a table, written [tables]");
        const std::filesystem::path folder = std::filesystem::u8path(file_name_).parent_path();
#define ZELHOST_TABLE_KEY(kind) #kind,
        Section s(*value->as_table(), "[tables]", {ZELHOST_TABLE_KINDS(ZELHOST_TABLE_KEY)});
        const char* keys[] = {ZELHOST_TABLE_KINDS(ZELHOST_TABLE_KEY)};
#undef ZELHOST_TABLE_KEY
        for (int k = 0; k < table_kind_count; ++k) {
            const toml::node* names = s.find(keys[k]);
            if (!names) continue;
            // A single name is handled as a list of one; an array replaces it with its elements,
            // each then required to be a non-empty string.
            std::vector<const toml::node*> list{names};
            if (const toml::array* array = names->as_array()) {
                list.clear();
                for (const toml::node& name : *array) list.push_back(&name);
            }
            for (const toml::node* name : list) {
                const std::string file = s.text(*name, "a table of " + in_quotes(keys[k]));
                if (file.empty()) s.fail(*name, "a table's file name is empty");
                const std::filesystem::path path = std::filesystem::u8path(file);
                table_paths_.push_back(path.is_absolute() ? file : (folder / path).u8string());
                files[k].push_back(table_paths_.back());
            }
        }
        return files;
    }

    static std::vector<const toml::table*> entries(const Section& root, std::string_view key) {
        std::vector<const toml::table*> tables;
        const toml::node* value = root.find(key);
        if (!value) return tables;
        const toml::array* array = value->as_array();
        // An empty array holds no tables, so it is let through and yields no entries, while any
        // non-empty array must hold only tables.
        if (!array || (!array->empty() && !array->is_array_of_tables()))
            root.fail(*value, in_quotes(key) + " must be an array of tables, written [[" + std::string(key) + "]]");
        for (const toml::node& element : *array) tables.push_back(element.as_table());
        return tables;
    }

    using NameLines = std::unordered_map<std::string, int>;

    // The name a [[node]], [[group]] or [[requirement]] defines: plain, short enough, and
    // new. defined(name, line) records where it is defined and answers the line of an
    // earlier definition, for the message about a second one.
    template <typename Defined>
    static std::string new_name(const Section& s, const toml::node& value, std::string_view kind,
                                std::size_t max_length, const Defined& defined) {
        // The checks run in this order: a string, then plain and short enough, then new. The line
        // recorded for a name is the line of its value.
        std::string name = s.text(value, "'name'");
        if (const auto problem = name_problem(name, kind, max_length)) s.fail(value, *problem);
        if (const std::optional<int> first = defined(name, static_cast<int>(value.source().begin.line)))
            s.fail(value, "duplicate " + std::string(kind) + " name " + in_quotes(name) + " (first defined on line " +
                              std::to_string(*first) + ")");
        return name;
    }
    static auto defined_in(NameLines& lines) {
        return [&lines](const std::string& name, int line) -> std::optional<int> {
            const auto [seen, added] = lines.emplace(name, line);
            if (added) return std::nullopt;
            return seen->second;
        };
    }

    void read_node(const toml::table& table) {
        Section s(table, "[[node]]", {"name", "capacitance", "temperature", "period", "boundary", "long_name"});
        const toml::node& name_value = s.require("name");
        Node node;
        // Node names are given no length limit here. The lookup only reports an earlier node,
        // since add_node stores this one once it is complete.
        node.name = new_name(s, name_value, "node", std::numeric_limits<std::size_t>::max(),
                             [this](const std::string& name, int) -> std::optional<int> {
                                 // add_node records it, with the rest of the node.
                                 if (const auto seen = node_named(name)) return node_named_at_[*seen].line;
                                 return std::nullopt;
                             });
        s.call_it("node " + in_quotes(node.name));

        // Read before the temperature because it decides whether the temperature may be a table.
        node.boundary = s.flag("boundary", false);
        // Only a boundary node follows a temperature in time; any other starts from one.
        node.boundary_temperature = read_profile(s, "temperature", node.boundary, true);
        // A boundary node's table is read at time 0, so [[0, 20], [600, 40]] starts the node at 20
        // degC.
        node.initial_temperature = node.boundary_temperature.at(0.0);
        // A boundary node holds its temperature, so its capacitance plays no part.
        const toml::node* capacitance = s.find("capacitance");
        // require raises "missing 'capacitance'" for a node that is not a boundary; a boundary
        // node may leave it out.
        if (!node.boundary && !capacitance) capacitance = &s.require("capacitance");
        if (capacitance && capacitance->is_array()) {
            node.capacitance_table = temperature_table(s, *capacitance, "capacitance");
            // The table is evaluated at the node's starting temperature; temperature_table has
            // already required every value to be > 0.
            node.capacitance = node.capacitance_table.at(node.initial_temperature);
        } else if (capacitance) {
            node.capacitance = s.number(*capacitance, "'capacitance'");
            // A boundary node's single capacitance is taken as given, with no sign check.
            if (const auto problem = node.boundary ? std::nullopt : capacitance_problem(node.capacitance))
                s.fail(*capacitance, *problem);
        }
        node.long_name = s.short_text("long_name", long_name_max);

        if (const toml::node* period = s.find("period"))
            repeated_tables_.push_back({RepeatedTable::node, model_.nodes.size(), period->source()});
        add_node(std::move(node), place_of(name_value.source()),
                 place_of(capacitance ? capacitance->source() : name_value.source()));
    }

    // A number, or where a table is allowed [[t0, v0], [t1, v1], ...] with an optional
    // 'period' beside it. Temperatures must stay above absolute zero at every point.
    Profile read_profile(const Section& s, std::string_view key, bool table_allowed, bool temperature) const {
        // table_allowed refuses a table where only a number fits, and temperature turns on the
        // absolute-zero check of every value.
        const toml::node& value = s.require(key);
        const toml::node* period = s.find("period");
        const std::string label = in_quotes(key);
        Profile profile;
        const auto check_value = [&](const toml::node& at, double v) {
            // Values that are not temperatures pass unchanged here, so a power may be zero or
            // negative; the conductor checks its own values afterwards.
            if (const auto problem = temperature ? temperature_problem(label, v) : std::nullopt) s.fail(at, *problem);
            return v;
        };
        const toml::array* table = value.as_array();
        if (!table) {
            if (period) s.fail(*period, "'period' repeats a table, but " + label + " is a single number");
            // A single number becomes a constant profile; a 'period' beside it has nothing to
            // repeat and fails.
            return Profile::constant(check_value(value, s.number(value, label)));
        }
        if (!table_allowed) s.fail(value, label + " takes a table only on a boundary node");
        if (table->empty()) s.fail(value, label + " is an empty table; give at least one [time, value] point");
        read_points(s, *table, label, "time", "s", "after", profile.times, profile.values, check_value);
        if (period) {
            profile.period = s.number(*period, "'period'");
            // A period of zero or below fails; it must be positive for the table to repeat.
            if (!(profile.period > 0.0)) s.fail(*period, "'period' must be > 0, got " + shortest(profile.period));
            // With period 600, times [0, 300, 600] pass, while a first time of -1 or a last time
            // of 700 fail.
            if (profile.times.front() < 0.0 || profile.times.back() > profile.period)
                s.fail(*period, "the times of a repeated " + label + " must lie from 0 to the period " +
                                    shortest(profile.period) + " s");
        }
        return profile;
    }

    // The points [x, value] of a table, x strictly increasing; check_value(at, v) checks a value.
    template <typename CheckValue>
    static void read_points(const Section& s, const toml::array& table, const std::string& label, const char* x,
                            const char* unit, const char* later, std::vector<double>& xs, std::vector<double>& values,
                            CheckValue check_value) {
        // Each point must be a two-element array. Its x must be strictly greater than the previous
        // one, so [[0, 20], [0, 25]] fails at point 2's time. Its value goes through check_value.
        for (std::size_t i = 0; i < table.size(); ++i) {
            const toml::node& point = *table.get(i);
            const toml::array* pair = point.as_array();
            const std::string where = "point " + std::to_string(i + 1) + " of " + label;
            if (!pair || pair->size() != 2) s.fail(point, where + " must be a pair [" + x + ", value]");
            const double t = s.number(*pair->get(0), "the " + std::string(x) + " of " + where);
            if (!xs.empty() && !(t > xs.back()))
                s.fail(*pair->get(0), "the " + std::string(x) + " of " + where + ", " + shortest(t) + " " + unit +
                                          ", must be " + later + " the previous point's " + shortest(xs.back()) +
                                          " " + unit);
            xs.push_back(t);
            values.push_back(check_value(*pair->get(1), s.number(*pair->get(1), "the value of " + where)));
        }
    }

    // A property over temperature, [[T0, v0], [T1, v1], ...] in degC: two points at least,
    // temperatures increasing and above absolute zero, every value > 0. A capacitance that
    // reached 0 would make a node that holds heat one that holds none within the run.
    TemperatureTable temperature_table(const Section& s, const toml::node& value, std::string_view key) const {
        const std::string label = in_quotes(key);
        const toml::array& table = s.array(value, key);
        // One point gives "is a table of 1 point; ...", pointing the reader to write a constant as
        // a number.
        if (table.size() < 2)
            s.fail(value, label + " is a table of " + std::to_string(table.size()) + " point" +
                              (table.size() == 1 ? "" : "s") +
                              "; a table over temperature takes at least two [temperature, value] points, "
                              "and a constant is written as a number");
        std::vector<double> temperatures, values;
        read_points(s, table, label, "temperature", "degC", "above", temperatures, values,
                    [&](const toml::node& at, double v) {
                        if (!(v > 0.0)) s.fail(at, label + " must be > 0 at every point of its table, got " + shortest(v));
                        return v;
                    });
        // The temperatures are checked after all points are read, so a point out of order is
        // reported before one at or below absolute zero.
        for (std::size_t i = 0; i < temperatures.size(); ++i)
            if (const auto problem = temperature_problem(label, temperatures[i]))
                s.fail(*table.get(i)->as_array()->get(0), *problem);
        return TemperatureTable(std::move(temperatures), std::move(values));
    }

    // label() names the value in the message about it, made only for one.
    template <typename Label>
    std::size_t node_reference(const Section& s, const toml::node& value, const Label& label) const {
        // The value must be a string naming a node already read; nodes read later cannot be named.
        const std::string& name = s.text_of(value, label);
        const auto found = node_named(name);
        if (!found) s.fail(value, "unknown node " + in_quotes(name));
        return *found;
    }

    std::vector<std::size_t> node_list(const Section& s, std::string_view key, const toml::array& names) const {
        std::vector<std::size_t> nodes;
        for (std::size_t i = 0; i < names.size(); ++i)
            nodes.push_back(node_reference(s, *names.get(i), [key, i] { return element_label(key, i); }));
        return nodes;
    }

    // Reads 'between' and renames the section after the two nodes, e.g.
    // "conductor 'a'-'b'", so later messages say which coupling is meant.
    std::pair<std::size_t, std::size_t> read_pair(Section& s, std::string_view kind) const {
        const toml::node& value = s.require("between");
        // require fails on a missing 'between' before the array check, so its position is known
        // for the size message.
        const toml::array& names = s.array("between");
        if (names.size() != 2)
            s.fail(value, "'between' must name exactly two nodes, not " + std::to_string(names.size()));
        const std::size_t a = node_reference(s, *names.get(0), [] { return element_label("between", 0); });
        const std::size_t b = node_reference(s, *names.get(1), [] { return element_label("between", 1); });
        // The same node named twice is refused before the section is renamed, so the message keeps
        // the "[[conductor]]" prefix.
        if (a == b) s.fail(value, self_coupling_message(model_.nodes[a].name));
        s.call_it(std::string(kind) + " " + in_quotes(model_.nodes[a].name) + "-" + in_quotes(model_.nodes[b].name));
        return {a, b};
    }

    void read_conductor(const toml::table& table) {
        Section s(table, "[[conductor]]", {"between", "conductance", "over", "period"});
        LinearConductor c;
        // a and b stay in the order 'between' gives them.
        std::tie(c.a, c.b) = read_pair(s, "conductor");
        const toml::node& conductance = s.require("conductance");
        const toml::node* over = s.find("over");
        const std::string over_what = over ? s.text(*over, "'over'") : "temperature";
        if (over_what != "temperature" && over_what != "time")
            s.fail(*over, "'over' must be \"temperature\" (the default) or \"time\", not \"" + over_what + "\"");
        // 'over' only says what a table runs over, so it is refused beside a single number; in the
        // time branch the conductance is therefore always a table.
        if (over && !conductance.is_array())
            s.fail(*over, "'over' names what the table of 'conductance' runs over, but 'conductance' is a single number");
        if (over_what == "time") {
            const Profile profile = read_profile(s, "conductance", true, false);
            // The profile reader does not check conductance values, so each is checked here and
            // the fault is placed at that point's value.
            for (std::size_t i = 0; i < profile.values.size(); ++i)
                if (!(profile.values[i] > 0.0))
                    s.fail(*conductance.as_array()->get(i)->as_array()->get(1),
                           "'conductance' must be > 0 at every point of its table, got " + shortest(profile.values[i]));
            // The starting conductance is the profile at time 0; the profile itself is kept in a
            // shared, read-only copy.
            c.conductance = profile.at(0.0);
            c.conductance_over_time = std::make_shared<const Profile>(profile);
            if (const toml::node* period = s.find("period"))
                repeated_tables_.push_back({RepeatedTable::conductor, model_.conductors.size(), period->source()});
        } else if (const toml::node* period = s.find("period")) {
            s.fail(*period, "'period' repeats a table over time; a table of 'conductance' runs over temperature unless "
                            "over = \"time\" is given");
        } else if (conductance.is_array()) {
            c.conductance_table = temperature_table(s, conductance, "conductance");
            // A temperature table is first read at the mean of its two nodes' starting
            // temperatures: nodes starting at 20 and 40 degC read it at 30.
            const double mean = 0.5 * (model_.nodes[c.a].initial_temperature + model_.nodes[c.b].initial_temperature);
            c.conductance = c.conductance_table.at(mean);
        } else {
            c.conductance = s.positive("conductance");
        }
        model_.conductors.push_back(std::move(c));
    }

    void read_radiation(const toml::table& table) {
        Section s(table, "[[radiation]]", {"between", "area", "emissivity", "view_factor"});
        RadiativeConductor r;
        std::tie(r.a, r.b) = read_pair(s, "radiation");
        r.area = s.positive("area");
        r.emissivity = s.fraction("emissivity");
        // Emissivity must be given, while the view factor is 1 when absent; both must lie in (0,
        // 1].
        r.view_factor = s.fraction("view_factor", 1.0);
        model_.radiation.push_back(r);
    }

    void read_load(const toml::table& table) {
        Section s(table, "[[load]]", {"node", "power", "period"});
        const toml::node& node_value = s.require("node");
        HeatLoad load;
        load.node = node_reference(s, node_value, [] { return std::string("'node'"); });
        // Caught here because the solver would drop it without a word.
        if (model_.nodes[load.node].boundary) s.fail(node_value, boundary_load_message(model_.nodes[load.node].name));
        // The power may be a number or a table over time with an optional period; its values are
        // not bounded here.
        load.power = read_profile(s, "power", true, false);
        if (const toml::node* period = s.find("period"))
            repeated_tables_.push_back({RepeatedTable::load, model_.loads.size(), period->source()});
        model_.loads.push_back(std::move(load));
    }

    void read_group(const toml::table& table) {
        Section s(table, "[[group]]", {"name", "nodes"});
        const toml::node& name_value = s.require("name");
        NodeGroup group;
        group.name = new_name(s, name_value, "group", group_name_max, defined_in(group_lines_));
        s.call_it("group " + in_quotes(group.name));
        const toml::array& names = s.array("nodes");
        // The count is checked before any name is looked up, so an over-long list fails on its
        // length first.
        if (names.size() > group_nodes_max)
            s.fail(s.require("nodes"), "'nodes' holds " + std::to_string(names.size()) + " nodes; at most " +
                                           std::to_string(group_nodes_max) + " fit the heater control's lists");
        group.nodes = node_list(s, "nodes", names);
        model_.groups.push_back(std::move(group));
    }

    std::string group_reference(const Section& s, std::string_view key) const {
        const toml::node* value = s.find(key);
        // An absent key yields an empty name, which read_requirement takes as no heater group.
        if (!value) return {};
        std::string name = s.text(*value, in_quotes(key));
        if (!model_.find_group(name)) s.fail(*value, "unknown group " + in_quotes(name));
        return name;
    }

    void read_generic(const toml::table& table) {
        Section s(table, "[[generic]]",
                  {"id", "description", "text2", "heater_group", "sensor_group", "reals", "integers"});
        GenericEntity entity;
        // Without an explicit id an entity is known by its place among the entities.
        entity.identifier = static_cast<std::int32_t>(model_.generics.size() + 1);
        const toml::node* id = s.find("id");
        if (id) {
            entity.identifier = s.integer(*id, "'id'");
            if (entity.identifier <= 0) s.fail(*id, "'id' must be > 0, got " + std::to_string(entity.identifier));
        }
        // Faults of the id are placed at 'id' when given, otherwise at 'description'; require
        // fails first when neither is there.
        const toml::node& where = id ? *id : s.require("description");
        if (auto seen = generic_lines_.find(entity.identifier); seen != generic_lines_.end())
            s.fail(where, "duplicate generic id " + std::to_string(entity.identifier) + " (first used on line " +
                              std::to_string(seen->second) + ")");
        s.call_it("generic " + std::to_string(entity.identifier));

        s.require("description");
        entity.description = s.short_text("description", entity_text_max);
        entity.text2 = s.short_text("text2", entity_text_max);
        entity.heater_group = group_reference(s, "heater_group");
        entity.sensor_group = group_reference(s, "sensor_group");

        if (const toml::array* reals = s.optional_array("reals")) {
            check_parameter_count(s, "reals", *reals);
            for (std::size_t i = 0; i < reals->size(); ++i)
                entity.reals.push_back(s.real(*reals->get(i), element_label("reals", i)));
        }
        if (const toml::array* integers = s.optional_array("integers")) {
            check_parameter_count(s, "integers", *integers);
            for (std::size_t i = 0; i < integers->size(); ++i)
                entity.integers.push_back(s.integer(*integers->get(i), element_label("integers", i)));
        }
        // The id's line is recorded only once every check has passed.
        generic_lines_.emplace(entity.identifier, static_cast<int>(where.source().begin.line));
        model_.generics.push_back(std::move(entity));
    }

    // A node that holds no heat takes the temperature its flows balance at; without a
    // coupling, through other such nodes, to a node that holds heat or a boundary, there
    // is no such temperature.
    void check_arithmetic_nodes() const {
        // Joins the two ends of every conductor and radiation coupling in a union-find, then marks
        // each cluster that holds a node that is not arithmetic. The first node in index order
        // whose cluster is unmarked is reported, so loads do not anchor a node.
        const std::size_t n = model_.nodes.size();
        std::vector<std::size_t> root(n);
        for (std::size_t i = 0; i < n; ++i) root[i] = i;
        const auto find = [&](std::size_t i) {
            while (root[i] != i) i = root[i] = root[root[i]];
            return i;
        };
        const auto join = [&](std::size_t a, std::size_t b) { root[find(a)] = find(b); };
        for (const LinearConductor& c : model_.conductors) join(c.a, c.b);
        for (const RadiativeConductor& r : model_.radiation) join(r.a, r.b);
        std::vector<char> anchored(n, 0);
        std::vector<std::size_t> cluster_size(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            anchored[find(i)] |= !model_.nodes[i].arithmetic();
            ++cluster_size[find(i)];
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (anchored[find(i)]) continue;
            // Two arithmetic nodes coupled only to each other form a cluster of 2, so others is 1
            // and the message says "coupled only to 1 other such node".
            const std::size_t others = cluster_size[find(i)] - 1;
            const std::string why =
                others == 0 ? " and is coupled to no node that holds heat, nor to a boundary node, so its temperature is undefined"
                            : " and is coupled only to " + std::to_string(others) + " other such node" +
                                  (others == 1 ? "" : "s") +
                                  ", none of them to a node that holds heat or a boundary node, so their temperatures are undefined";
            fail_at(node_places_[i],
                    "node " + in_quotes(model_.nodes[i].name) + " holds no heat (capacitance 0)" + why);
        }
    }

    static void check_parameter_count(const Section& s, std::string_view key, const toml::array& values) {
        // Checked before any element is converted, so an over-long list fails on its count.
        if (values.size() > entity_parameters_max)
            s.fail(s.require(key), in_quotes(key) + " has " + std::to_string(values.size()) +
                                       " values; at most " + std::to_string(entity_parameters_max) + " fit");
    }

    void read_run(const toml::table& table) {
        Section s(table, "[run]",
                  {"end_time", "output_step", "call_interval", "tolerance", "csv_temperatures", "csv_loads"});
        RunSettings& run = model_.run;
        run.end_time = s.positive("end_time");
        run.output_step = s.positive("output_step");
        // Calls at the output times unless the model says otherwise: its results then do
        // not change with the output interval a run asks for.
        run.call_interval = s.find("call_interval") ? s.positive("call_interval") : run.output_step;
        if (const auto problem = run_settings_problem(run))
            s.fail(s.require(run.end_time / run.output_step > output_steps_max ? "output_step" : "call_interval"), *problem);
        // Without 'tolerance' the run keeps the default RunSettings gives it.
        if (s.find("tolerance")) run.tolerance = s.positive("tolerance");
        if (const toml::array* names = s.optional_array("csv_temperatures")) {
            run.csv_temperatures = node_list(s, "csv_temperatures", *names);
        } else {
            // Without 'csv_temperatures' the model's default choice is used, and the flag records
            // that the model file did not choose it.
            run.csv_temperatures = default_csv_temperatures(model_);
            run.csv_temperatures_chosen = false;
        }
        if (const toml::array* names = s.optional_array("csv_loads"))
            run.csv_loads = node_list(s, "csv_loads", *names);
    }

    // Where the 'period' of the repeated table that forces the most steps is.
    toml::source_region most_repeated_table() const {
        const RepeatedTable* most = nullptr;
        double most_steps = 0.0;
        for (const RepeatedTable& table : repeated_tables_) {
            const Profile& profile = table.of == RepeatedTable::node ? model_.nodes[table.index].boundary_temperature
                                     : table.of == RepeatedTable::load ? model_.loads[table.index].power
                                                                       : *model_.conductors[table.index].conductance_over_time;
            const double steps = steps_forced_by(profile, model_.run.end_time);
            // On a tie the earlier table is kept, since only a strictly greater step count
            // replaces it.
            if (!most || steps > most_steps) most = &table, most_steps = steps;
        }
        return most->period;
    }

    void read_blocks(const toml::table& table) {
        Section s(table, "[blocks]", {"prtflg", "tdmax"});
        // Each key is optional, and the given value is narrowed to a 4-byte REAL.
        if (const toml::node* v = s.find("prtflg")) model_.blocks.prtflg = s.real(*v, "'prtflg'");
        if (const toml::node* v = s.find("tdmax")) model_.blocks.tdmax = s.real(*v, "'tdmax'");
    }

    // A temperature range of a node, of each node of a group or of a group's mean, or limits on
    // a heater control: exactly one subject, and limits that belong to it.
    void read_requirement(const toml::table& table) {
        Section s(table, "[[requirement]]",
                  {"name", "node", "group", "group_mean", "control", "min", "max", "max_rate", "from", "to",
                   "max_duty", "max_mean_power", "max_switchings"});
        Requirement r;
        r.name = new_name(s, s.require("name"), "requirement", std::numeric_limits<std::size_t>::max(),
                          defined_in(requirement_lines_));
        s.call_it("requirement " + in_quotes(r.name));
        const struct {
            const char* key;
            Requirement::Subject subject;
        } subjects[] = {{"node", Requirement::Subject::node},
                        {"group", Requirement::Subject::each_node_of_group},
                        {"group_mean", Requirement::Subject::group_mean},
                        {"control", Requirement::Subject::control}};
        // Candidates are tried in the list's order, not the file's, so when 'node' and 'control'
        // are both given, the fault is placed at 'control'.
        const toml::node* subject = nullptr;
        for (const auto& candidate : subjects) {
            const toml::node* value = s.find(candidate.key);
            if (!value) continue;
            if (subject) s.fail(*value, "names more than one of 'node', 'group', 'group_mean' and 'control'");
            subject = value;
            r.subject = candidate.subject;
        }
        if (!subject) fail_at(table.source(), "requirement " + in_quotes(r.name) +
                                                  ": names none of 'node', 'group', 'group_mean' and 'control'");
        const bool control = r.subject == Requirement::Subject::control;
        if (control) {
            r.control = s.integer(*subject, "'control'");
            r.target = std::to_string(r.control);
            // A control is a generic's id, and that generic must name a heater group.
            const GenericEntity* entity = model_.find_generic(r.control);
            if (!entity) s.fail(*subject, "no [[generic]] has the id " + r.target);
            if (entity->heater_group.empty())
                s.fail(*subject, "generic " + r.target + " names no 'heater_group', so it controls no heaters");
        } else if (r.subject == Requirement::Subject::node) {
            r.nodes = {node_reference(s, *subject, [] { return std::string("'node'"); })};
            r.target = model_.nodes[r.nodes[0]].name;
        } else {
            r.target = s.text(*subject, "'group'");
            const NodeGroup* group = model_.find_group(r.target);
            if (!group) s.fail(*subject, "unknown group " + in_quotes(r.target));
            if (group->nodes.empty()) s.fail(*subject, "group " + in_quotes(r.target) + " has no nodes");
            // A group's nodes are copied at this point, and an empty group is refused.
            r.nodes = group->nodes;
        }
        // The keys of the limits each kind of subject takes, from the quantities' records.
        std::vector<const char*> temperature_keys = {"min", "max"}, control_keys;
        std::string control_key_list, temperature_key_list = "'min', 'max'";
        // The temperature quantity has no limit key and is skipped. max_rate joins 'min' and
        // 'max', and the three control limits form the other list.
        for (const QuantityFacts& f : quantity_facts) {
            if (!f.limit_key) continue;
            (f.of_control ? control_keys : temperature_keys).push_back(f.limit_key);
            std::string& list = f.of_control ? control_key_list : temperature_key_list;
            list += list.empty() ? "" : ", ";
            list += in_quotes(f.limit_key);
        }
        // The last ", " becomes " and ", giving "'min', 'max' and 'max_rate'" and "'max_duty',
        // 'max_mean_power' and 'max_switchings'".
        for (std::string* list : {&control_key_list, &temperature_key_list})
            list->replace(list->rfind(", "), 2, " and ");
        // Each subject refuses the other kind's limit keys, so max_duty on a node fails at that
        // key.
        for (const char* key : control ? temperature_keys : control_keys)
            if (const toml::node* value = s.find(key))
                s.fail(*value, in_quotes(key) + (control ? " limits a node, a group or a group's mean; a control takes " + control_key_list
                                                         : std::string(" limits a heater control, named by 'control'")));
        // Fills an optional limit only when its key is present; at_least_zero adds the ">= 0"
        // check, and unit is written after the 0 in its message.
        const auto read_limit = [&](const char* key, auto& limit, auto read, bool at_least_zero, const char* unit) {
            const toml::node* v = s.find(key);
            if (!v) return;
            limit = read(*v, in_quotes(key));
            if (at_least_zero && !(*limit >= 0))
                s.fail(*v, in_quotes(key) + " must be >= 0" + unit + ", got " + shortest(static_cast<double>(*limit)));
        };
        const auto number = [&](const toml::node& v, const std::string& what) { return s.number(v, what); };
        if (control) {
            read_limit("max_duty", r.max_duty, number, false, "");
            // A duty is a share of the time, so 0 and 1 pass and 1.2 fails.
            if (r.max_duty && !(*r.max_duty >= 0.0 && *r.max_duty <= 1.0))
                s.fail(*s.find("max_duty"), "'max_duty' is a share of the time, from 0 to 1, not " + shortest(*r.max_duty));
            read_limit("max_mean_power", r.max_mean_power, number, true, "");
            read_limit("max_switchings", r.max_switchings,
                       [&](const toml::node& v, const std::string& what) { return s.integer(v, what); }, true, "");
            // A control must give at least one of its limits, and a node, group or group mean at
            // least one of min, max and max_rate.
            if (!r.max_duty && !r.max_mean_power && !r.max_switchings)
                fail_at(table.source(), "requirement " + in_quotes(r.name) + ": gives none of " + control_key_list);
        } else {
            read_limit("min", r.min, number, false, "");
            read_limit("max", r.max, number, false, "");
            read_limit("max_rate", r.max_rate, number, true, " K/s");
            if (!r.min && !r.max && !r.max_rate)
                fail_at(table.source(), "requirement " + in_quotes(r.name) + ": gives none of " + temperature_key_list);
            // min and max may be equal; only a max below min fails, and the fault is placed at
            // 'max'.
            if (r.min && r.max && !(*r.min <= *r.max))
                s.fail(s.require("max"), "'max' " + shortest(*r.max) + " degC is below 'min' " +
                                             shortest(*r.min) + " degC");
        }
        if (const toml::node* v = s.find("from")) {
            r.from = s.number(*v, "'from'");
            // 'from' must not be negative; without it the requirement keeps the from that
            // Requirement starts with.
            if (!(r.from >= 0.0)) s.fail(*v, "'from' must be >= 0 s, got " + shortest(r.from));
        }
        if (const toml::node* v = s.find("to")) {
            r.to = s.number(*v, "'to'");
            // 'to' is compared with whichever 'from' is in effect and may equal it.
            if (!(*r.to >= r.from))
                s.fail(*v, "'to' " + shortest(*r.to) + " s is before 'from' " + shortest(r.from) + " s");
        }
        model_.requirements.push_back(std::move(r));
    }

    std::string file_name_;
    Model model_;
    // A deque leaves its existing elements in place when one is added, so pointers held in Places
    // stay valid as more table paths are read.
    std::deque<std::string> table_paths_;  // where messages and places point
    std::vector<Place> node_places_;        // where each node's capacitance is given
    // Where each node's name is given, index-aligned with model_.nodes, for the messages about a
    // duplicate name.
    std::vector<Place> node_named_at_;
    struct RepeatedTable {
        enum Of { node, load, conductor } of;  // a boundary node's temperature, a load's power, a conductance
        std::size_t index;                      // of the node, the load or the conductor
        toml::source_region period;
    };
    // One record per 'period' given, for placing a run fault at the period that forces the most
    // steps.
    std::vector<RepeatedTable> repeated_tables_;
    NameIndex node_index_;  // into model_.nodes
    NameLines group_lines_;
    NameLines requirement_lines_;
    // The line where each generic id was used, for the duplicate-id message.
    std::map<std::int32_t, int> generic_lines_;
};

}  // namespace

namespace {

// The text, when owned is where it is held, goes once it is parsed: the tree holds what it
// says, and the two together are the most a large file takes.
ReadResult parse_text(std::string_view text, std::string_view file_name, const std::vector<Override>& overrides,
                      std::string* owned) {
    ReadResult result;
    result.error.file = std::string(file_name);
    // The raw text is checked before parsing, and its problem keeps the model file's name with its
    // line and column.
    if (const auto problem = model_text_problem(text)) {
        result.error.line = problem->line;
        result.error.column = problem->column;
        result.error.message = problem->message;
        return result;
    }
    // Parsed without a path: every key and value of the tree would hold a shared pointer to
    // it. A place with no file is the model file's; the errors name it.
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        result.error.line = static_cast<int>(e.source().begin.line);
        result.error.column = static_cast<int>(e.source().begin.column);
        result.error.message = "TOML syntax: " + std::string(e.description());
        return result;
    }
    // The text is dropped once the tree holds its values, so only the tree and the model it
    // becomes take memory from here on; nothing below reads the text.
    if (owned) std::string().swap(*owned);
    // Overrides change the tree before it is read, so an overridden value goes through the same
    // checks as one written in the file.
    if (auto problem = apply_overrides(parsed.table(), overrides, std::string(file_name))) {
        result.error = std::move(*problem);
        return result;
    }
    try {
        Reader reader(file_name);
        result.model = reader.read(parsed.table());
        result.tables = reader.tables();
    } catch (const ModelError& failure) {
        // An empty file in the error means the model file, whose name was set at the start.
        if (!failure.file.empty()) result.error.file = failure.file;
        result.error.line = failure.line;
        result.error.column = failure.column;
        result.error.message = failure.message;
        // A value a --set gave: the override is named instead of a place in the file.
        for (const Override& o : overrides)
            if (failure.file == o.source()) {
                result.error.line = result.error.column = 0;
                result.error.from_override = true;
            }
    }
    return result;
}

}  // namespace

ReadResult parse_model(std::string_view text, std::string_view file_name, const std::vector<Override>& overrides) {
    // The caller keeps its text, so nothing is released after parsing.
    return parse_text(text, file_name, overrides, nullptr);
}

ReadResult read_model(const std::string& path, const std::vector<Override>& overrides) {
    std::string text;
    // A file read_model_file cannot take is reported with its path and no line.
    if (const auto problem = read_model_file(
            path, text,
            "more than a model file holds: a large network gives its nodes and couplings in CSV tables "
            "that the model file names under [tables]")) {
        ReadResult result;
        result.error.file = path;
        result.error.message = problem->message;
        return result;
    }
    // The text is passed as owned, so parse_text frees it once the tree is built.
    return parse_text(text, path, overrides, &text);
}

}  // namespace zelhost
