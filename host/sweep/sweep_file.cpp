/*
 * Reads a TOML sweep file into a Sweep: its model and module paths, its options, and the full list
 * of cases with their overrides. Reader checks each table's keys, turns each of [[case]], [grid]
 * and [sample] into a Dimension of named points, then forms every combination of the dimensions
 * into cases. Errors are thrown as Failure with a source line and column and caught once in
 * parse_sweep, which formats them into SweepRead::error, so a sweep is either read whole or not at
 * all. Reader's claim records, in the order first met, which dimension sets each key, and this
 * becomes Sweep::keys and key_dimensions.
 */
#include "sweep/sweep_file.h"

#include "model/model_input.h"
#include "model/toml.h"
#include "sweep/random.h"
#include "text/format.h"
#include "text/nearest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace zelhost {

namespace {

namespace fs = std::filesystem;

struct Failure {
    int line = 0, column = 0;
    std::string message;
};

[[noreturn]] void fail_at(const toml::node& at, std::string message) {
    throw Failure{static_cast<int>(at.source().begin.line), static_cast<int>(at.source().begin.column),
                  std::move(message)};
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// A table's entries in the file's order: toml++ keeps them sorted by key.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, value] : table) entries.emplace_back(&key, &value);
    // Sorts by each key's line, then column, in the source; a stable sort keeps toml++'s order for
    // equal positions.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first->source().begin;
        const auto& y = b.first->source().begin;
        return x.line < y.line || (x.line == y.line && x.column < y.column);
    });
    return entries;
}

// Stops at the first unknown key in file order, so the error names the earliest one, and adds a
// suggestion when nearest returns one.
void check_keys(const toml::table& table, const std::string& what, const std::vector<std::string>& known) {
    for (const auto& [key, value] : in_file_order(table)) {
        if (std::find(known.begin(), known.end(), key->str()) != known.end()) continue;
        const auto meant = nearest(key->str(), known);
        throw Failure{static_cast<int>(key->source().begin.line), static_cast<int>(key->source().begin.column),
                      what + ": unknown key " + in_quotes(key->str()) + (meant ? " (did you mean " + in_quotes(*meant) + "?)" : "")};
    }
}

// A value as the model file would hold it, written back as TOML text: what --set takes.
std::string value_text(const toml::node& value) {
    if (const auto* i = value.as_integer()) return std::to_string(i->get());
    if (const auto* f = value.as_floating_point()) {
        if (!std::isfinite(f->get())) fail_at(value, "a value must be a finite number");
        const std::string text = shortest(f->get());
        // A float whose shortest text has neither '.' nor 'e' gets ".0", so that 42.0 written back
        // reads as a float, not as the integer 42.
        return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
    }
    if (const auto* b = value.as_boolean()) return b->get() ? "true" : "false";
    if (const auto* s = value.as_string()) {
        std::string out = "\"";
        for (char c : s->get()) {
            // Escaping quote and backslash lets the text read back as the same TOML basic string.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    if (const auto* a = value.as_array()) {
        std::string out = "[";
        // Elements are written by the same rules, so nested arrays work and any bad element fails
        // the whole value.
        for (std::size_t i = 0; i < a->size(); ++i) out += (i ? ", " : "") + value_text(*a->get(i));
        return out + "]";
    }
    fail_at(value, "a value must be a number, a string, a boolean or an array of them");
}

// File names a case's folder can take on every system: plain, and none Windows reserves.
bool usable_case_name(const std::string& name) {
    // Rejects empty names, names over 100 characters and names starting or ending with a dot; only
    // letters, digits, '_', '-' and '.' pass.
    if (name.empty() || name.size() > 100 || name.front() == '.' || name.back() == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    // Only the part before the first dot is compared, upper-cased: "con.txt" and "Nul" are
    // rejected, "console" passes.
    std::string stem = name.substr(0, name.find('.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                           "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                           "LPT6", "LPT7", "LPT8", "LPT9"};
    return std::none_of(std::begin(reserved), std::end(reserved), [&](const char* r) { return stem == r; });
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One dimension of the sweep: its points, each a name part and its overrides.
struct Dimension {
    // Parallel vectors: names[i] names the point whose overrides are sets[i].
    std::vector<std::string> names;
    std::vector<std::vector<Override>> sets;
};

// Zero-pads to the width of count: i = 4, count = 12 gives "05", count = 9 gives "5". Since i <
// count, the padding is never negative.
std::string numbered(const char* prefix, std::size_t i, std::size_t count) {
    std::string digits = std::to_string(i + 1);
    const std::size_t width = std::to_string(count).size();
    return prefix + std::string(width - digits.size(), '0') + digits;
}

std::vector<std::string> numbered_names(const char* prefix, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(numbered(prefix, i, count));
    return names;
}

// A grid's cases named by their values ("42", "-20_42"), so that a summary's rows and a plot's
// axis say what each case is; numbered ("g01") where a value would not make a plain name (a
// list, a text with blanks, one too long) or two points would share one.
std::vector<std::string> grid_names(const std::vector<std::vector<Override>>& points) {
    // Up to 24 characters of letters, digits and ". - + _": a string value keeps its quotes and
    // fails, as does an array with brackets and blanks.
    const auto plain = [](const std::string& text) {
        if (text.empty() || text.size() > 24) return false;
        for (char c : text)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '_')) return false;
        return true;
    };
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::vector<Override>& point : points) {
        std::string name;
        for (const Override& o : point) {
            // One unusable value anywhere switches the whole grid to g01, g02, ..., so every name
            // in the grid is of one kind.
            if (!plain(o.value)) return numbered_names("g", points.size());
            name += (name.empty() ? "" : "_") + o.value;
        }
        // Duplicates are found without regard to letter case, so values "1e3" and "1E3" would
        // collide and make the grid numbered.
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!usable_case_name(name) || !seen.insert(folded).second) return numbered_names("g", points.size());
        names.push_back(name);
    }
    return names;
}

// One Reader per read: it keeps the sweep's path for resolving relative paths and, across all
// dimensions, which dimension owns each key.
class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    Sweep read(const toml::table& root) {
        check_keys(root, "top level", {"model", "module", "case_csv", "call_timeout", "case_timeout", "case", "grid", "sample"});
        Sweep sweep;
        // Relative paths are joined to the sweep file's folder, the strings taken as UTF-8 and the
        // result written in generic form, with '/'.
        const fs::path folder = fs::u8path(path_).parent_path();
        const auto path_of = [&](const char* key, bool required) -> std::string {
            const toml::node* value = root.get(key);
            if (!value) {
                if (required) throw Failure{0, 0, "the sweep names no " + in_quotes(key)};
                return {};
            }
            if (!value->is_string() || value->as_string()->get().empty())
                fail_at(*value, in_quotes(key) + " must be a path, written as a string");
            return (folder / fs::u8path(value->as_string()->get())).generic_u8string();
        };
        sweep.model = path_of("model", true);
        sweep.module = path_of("module", false);
        if (const toml::node* v = root.get("case_csv")) {
            if (!v->is_boolean()) fail_at(*v, "'case_csv' must be true or false");
            sweep.case_csv = v->as_boolean()->get();
        }
        sweep.call_timeout = seconds(root, "call_timeout");
        sweep.case_timeout = seconds(root, "case_timeout");

        std::vector<Dimension> dimensions;
        // The dimension order is fixed as [[case]], [grid], [sample] whatever their order in the
        // file, and it sets both the name order and which dimension varies slowest.
        if (const toml::node* list = root.get("case")) dimensions.push_back(read_list(*list));
        if (const toml::node* grid = root.get("grid")) dimensions.push_back(read_grid(*grid));
        if (const toml::node* sample = root.get("sample")) dimensions.push_back(read_sample(*sample));

        // Every combination, the first dimension varying slowest.
        std::size_t total = 1;
        for (const Dimension& d : dimensions) {
            if (d.names.empty()) throw Failure{0, 0, "the sweep has a dimension without cases"};
            // Tested as a division before multiplying, so an oversized product is never formed:
            // with total 500000 and a dimension of 3, 1000000 / 3 = 333333 is below total and the
            // sweep fails.
            if (total > sweep_cases_max / d.names.size())
                throw Failure{0, 0, "the sweep makes more than " + std::to_string(sweep_cases_max) + " cases"};
            total *= d.names.size();
        }
        // Decodes k in mixed radix. Example: a list of 3 and a grid of 4 give 12 cases; for k = 7
        // the first stride is 4, so i = 1 and rest 3, then stride 1 gives i = 3, naming
        // list[1]-grid[3].
        for (std::size_t k = 0; k < total; ++k) {
            SweepCase c;
            std::size_t rest = k, stride = total;
            for (const Dimension& d : dimensions) {
                stride /= d.names.size();
                const std::size_t i = rest / stride;
                rest %= stride;
                c.name += (c.name.empty() ? "" : "-") + d.names[i];
                c.set.insert(c.set.end(), d.sets[i].begin(), d.sets[i].end());
            }
            // With no dimension total stays 1, giving one case "base" with no overrides.
            if (c.name.empty()) c.name = "base";
            sweep.cases.push_back(std::move(c));
        }
        sweep.keys = keys_;
        sweep.key_dimensions = key_dimensions_;
        return sweep;
    }

private:
    // Absent gives none; a non-number, a non-finite value, zero and a negative number fail, and
    // !(s > 0) also catches NaN.
    static std::optional<double> seconds(const toml::table& table, const char* key) {
        const toml::node* v = table.get(key);
        if (!v) return std::nullopt;
        const std::optional<double> s = v->value<double>();
        if (!s || !std::isfinite(*s) || !(*s > 0.0)) fail_at(*v, in_quotes(key) + " must be a number of seconds > 0");
        return s;
    }

    // A key may be set by one dimension only: two would leave it unclear which one holds.
    void claim(const toml::node& at, std::string_view key_text, const std::string& by) {
        const std::string key(key_text);
        const auto [seen, added] = owner_.emplace(key, by);
        if (added) {
            keys_.push_back(key);
            key_dimensions_.push_back(by);
        } else if (seen->second != by) {
            fail_at(at, in_quotes(key) + " is set by " + seen->second + " and by " + by + "; a key belongs to one of them");
        }
    }

    Dimension read_list(const toml::node& value) {
        const toml::array* list = value.as_array();
        // is_array_of_tables ensures each element's as_table below is non-null.
        if (!list || !list->is_array_of_tables()) fail_at(value, "'case' must be an array of tables, written [[case]]");
        Dimension d;
        for (const toml::node& element : *list) {
            const toml::table& entry = *element.as_table();
            check_keys(entry, "[[case]]", {"name", "set"});
            const toml::node* name = entry.get("name");
            if (!name) fail_at(entry, "[[case]]: missing 'name'");
            if (!name->is_string() || !usable_case_name(name->as_string()->get()))
                fail_at(*name, "[[case]]: 'name' must be a string of letters, digits, '_', '-' and '.', at most 100, "
                               "that names a folder on every system");
            const std::string text = name->as_string()->get();
            // Windows and macOS take names that differ only in letter case for one folder.
            for (const std::string& before : d.names)
                if (lower_case(before) == lower_case(text))
                    fail_at(*name, "[[case]]: a second case named " + in_quotes(text) +
                                       (before == text ? std::string()
                                                       : " (as " + in_quotes(before) +
                                                             " is, but for letter case: one folder on Windows)"));
            std::vector<Override> set;
            // Overrides keep the file's order; each key is claimed for [[case]] and its value
            // written back as TOML text.
            if (const toml::node* s = entry.get("set")) {
                if (!s->is_table()) fail_at(*s, "case " + in_quotes(text) + ": 'set' must be a table, e.g. set = { \"run.end_time\" = 600 }");
                for (const auto& [key, v] : in_file_order(*s->as_table())) {
                    claim(*v, key->str(), "[[case]]");
                    set.push_back({std::string(key->str()), value_text(*v)});
                }
            }
            d.names.push_back(text);
            d.sets.push_back(std::move(set));
        }
        return d;
    }

    Dimension read_grid(const toml::node& value) {
        if (!value.is_table()) fail_at(value, "'grid' must be a table, written [grid]");
        // Starts from one empty point so that the first key's product is just its values; each
        // further key multiplies the points, later keys varying fastest. Example: a = [1, 2] then
        // b = [x, y, z] give 6 points, (1, x), (1, y), (1, z), (2, x) and so on.
        Dimension d{{""}, {{}}};
        for (const auto& [key, v] : in_file_order(*value.as_table())) {
            const toml::array* values = v->as_array();
            if (!values || values->empty()) fail_at(*v, "grid " + in_quotes(key->str()) + " must be a list of values");
            claim(*v, key->str(), "[grid]");
            Dimension product;
            for (std::size_t i = 0; i < d.sets.size(); ++i)
                for (const toml::node& each : *values) {
                    product.names.push_back("");
                    product.sets.push_back(d.sets[i]);
                    product.sets.back().push_back({std::string(key->str()), value_text(each)});
                }
            if (product.sets.size() > sweep_cases_max) fail_at(*v, "the grid makes more than " + std::to_string(sweep_cases_max) + " cases");
            d = std::move(product);
        }
        // A [grid] with no keys leaves the single empty point.
        if (d.sets.size() == 1 && d.sets[0].empty()) fail_at(value, "[grid] names no key");
        // Names are chosen once, after every point is known, since a single value can make the
        // whole grid numbered.
        d.names = grid_names(d.sets);
        return d;
    }

    Dimension read_sample(const toml::node& value) {
        if (!value.is_table()) fail_at(value, "'sample' must be a table, written [sample]");
        const toml::table& sample = *value.as_table();
        check_keys(sample, "[sample]", {"count", "seed", "ranges"});
        const toml::node* count_value = sample.get("count");
        const toml::node* seed_value = sample.get("seed");
        const toml::node* ranges = sample.get("ranges");
        if (!count_value || !seed_value || !ranges) fail_at(sample, "[sample]: needs 'count', 'seed' and 'ranges'");
        // A non-integer gives 0 here, and is rejected by the same check below.
        const std::int64_t count = count_value->value_or<std::int64_t>(0);
        if (!count_value->is_integer() || count < 1 || count > static_cast<std::int64_t>(sweep_cases_max))
            fail_at(*count_value, "[sample]: 'count' must be an integer from 1 to " + std::to_string(sweep_cases_max));
        if (!seed_value->is_integer()) fail_at(*seed_value, "[sample]: 'seed' must be an integer");
        if (!ranges->is_table() || ranges->as_table()->empty())
            fail_at(*ranges, "[sample]: 'ranges' must be a table of key = [low, high]");
        const auto n = static_cast<std::size_t>(count);
        // The seed is taken bit for bit as unsigned, so negative seeds are accepted.
        Random random(static_cast<std::uint64_t>(seed_value->as_integer()->get()));
        Dimension d;
        d.sets.resize(n);
        for (std::size_t i = 0; i < n; ++i) d.names.push_back(numbered("s", i, n));
        // One stratum of each range per case, the strata shuffled independently per key.
        for (const auto& [key, v] : in_file_order(*ranges->as_table())) {
            const toml::array* range = v->as_array();
            const std::optional<double> low = range && range->size() == 2 ? range->get(0)->value<double>() : std::nullopt;
            const std::optional<double> high = range && range->size() == 2 ? range->get(1)->value<double>() : std::nullopt;
            if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || !(*low < *high))
                fail_at(*v, "[sample]: the range of " + in_quotes(key->str()) + " must be [low, high], two numbers, low < high");
            claim(*v, key->str(), "[sample]");
            std::vector<std::size_t> strata(n);
            for (std::size_t i = 0; i < n; ++i) strata[i] = i;
            // Shuffles strata in place, swapping each position from the end with one chosen by
            // random.below(i). Keys draw from the one generator in file order, so reordering
            // ranges changes every number.
            for (std::size_t i = n; i > 1; --i) std::swap(strata[i - 1], strata[random.below(i)]);
            for (std::size_t i = 0; i < n; ++i) {
                // Case i takes a point inside stratum strata[i] of n equal slices. Example: range
                // [130, 160], n = 3, stratum 2 and a draw of 0.5 give 130 + 30 × 2.5 / 3 = 155.
                const double x = *low + (*high - *low) * ((static_cast<double>(strata[i]) + random.uniform()) / static_cast<double>(n));
                std::string text = shortest(x);
                // The same ".0" rule as value_text, so a sampled value always reads back as a
                // float.
                if (text.find_first_of(".e") == std::string::npos) text += ".0";
                d.sets[i].push_back({std::string(key->str()), text});
            }
        }
        return d;
    }

    std::string path_;
    // A key's first dimension wins; claim fails when a different one sets it again.
    std::map<std::string, std::string> owner_;  // key -> the dimension that sets it
    // Every claimed key in the order first met, parallel to key_dimensions_.
    std::vector<std::string> keys_;
    std::vector<std::string> key_dimensions_;
};

}  // namespace

// Three stages, each stopping at its first error: a text check of the raw file, TOML parsing, then
// Reader. Errors read "path:line:column: message", or "path: message" when there is no position;
// sweep is set only when Reader finishes.
SweepRead parse_sweep(const std::string& text, const std::string& path) {
    SweepRead result;
    const auto located = [&](int line, int column, const std::string& message) {
        result.error = line > 0 ? path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message
                                : path + ": " + message;
    };
    if (const auto problem = model_text_problem(text)) {
        located(problem->line, problem->column, problem->message);
        return result;
    }
    toml::parse_result parsed = toml::parse(text, std::string_view(path));
    if (!parsed) {
        located(static_cast<int>(parsed.error().source().begin.line),
                static_cast<int>(parsed.error().source().begin.column),
                "TOML syntax: " + std::string(parsed.error().description()));
        return result;
    }
    try {
        result.sweep = Reader(path).read(parsed.table());
    } catch (const Failure& failure) {
        located(failure.line, failure.column, failure.message);
    }
    return result;
}

SweepRead read_sweep(const std::string& path) {
    std::string text;
    // A file that cannot be read gives an error with the path but no position.
    if (const auto problem = read_model_file(path, text, "more than any sweep needs")) {
        SweepRead result;
        result.error = path + ": " + problem->message;
        return result;
    }
    return parse_sweep(text, path);
}

}  // namespace zelhost
