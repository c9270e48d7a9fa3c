/*
 * Turns a sweep's case outcomes into four texts: a CSV table, a JSON document, a gnuplot data file
 * of margins and the gnuplot script that plots it. Each writer walks the cases in the order given
 * and, within a case, the columns of SummaryColumns: override keys looked up in the case's set,
 * then check labels looked up in the case's verdict. A case without a result reads as status
 * "failed", with its missing_cause as cause and empty fields for all a verdict would give.
 * margins_script's column numbers rely on margins_data's layout: case number, name and status
 * first, then one margin per check.
 */
#include "sweep/summary_files.h"

#include "csv/csv.h"
#include "model/toml.h"
#include "plot/gnuplot_script.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelhost {

namespace {

// Quotes a field only when it holds a comma, a quote or a line break, doubling each inner quote:
// a,"b" becomes "a,""b""". Any other text passes unchanged.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A number as the result holds it, or null where there is none. JSON has no NaN nor infinity:
// those (a temperature that was not a number) stay words, in quotes.
std::string json_number(const std::string& text) {
    // An empty field (no exit status, no seconds, no margin) is written as null, not as an empty
    // string.
    if (text.empty()) return "null";
    // Any 'n' or 'i' marks a word such as nan or inf, since plain decimal numbers hold neither
    // letter; quoting keeps the output valid JSON.
    return text.find_first_of("ni") != std::string::npos ? quoted_text(text) : text;
}

// An override's value as JSON has it: a TOML number a number (as the CSV writes it, so that it
// reads back the same), a boolean a boolean, a string a string, an array an array of those;
// anything else (a date, an infinity) none, and then the TOML text stands, as a string.
std::optional<std::string> json_value(const toml::node& node) {
    // A non-finite float gives none, so the caller falls back to the override's TOML text as a
    // JSON string.
    if (const auto* n = node.as_integer()) return std::to_string(n->get());
    if (const auto* n = node.as_floating_point())
        return std::isfinite(n->get()) ? std::optional<std::string>(csv_number(n->get())) : std::nullopt;
    if (const auto* b = node.as_boolean()) return std::string(b->get() ? "true" : "false");
    if (const auto* t = node.as_string()) return quoted_text(t->get());
    if (const auto* a = node.as_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < a->size(); ++i) {
            const std::optional<std::string> each = json_value((*a)[i]);
            // One element without a JSON form makes the whole array none, so the caller writes the
            // array's TOML text as a single string rather than a partial array.
            if (!each) return std::nullopt;
            out += (i ? ", " : "") + *each;
        }
        return out + "]";
    }
    return std::nullopt;
}

// Parses the stored TOML text as the value of a one-key document "v = ...", so any value TOML
// accepts comes back as a typed node. Example: "42" gives 42, "[1, 2]" gives [1, 2], and "inf"
// parses but has no JSON form, so it is written as the quoted text "inf". Text that does not parse
// is quoted too.
std::string json_value(const std::string& text) {
    toml::parse_result parsed = toml::parse("v = " + text);
    const toml::node* node = parsed ? parsed.table().get("v") : nullptr;
    const std::optional<std::string> value = node ? json_value(*node) : std::nullopt;
    return value ? *value : quoted_text(text);
}

// First override with that key, or null when the case does not set it: the CSV then leaves the
// cell empty and the JSON omits the key.
const Override* find_set(const SweepCase& c, const std::string& key) {
    for (const Override& o : c.set)
        if (o.key == key) return &o;
    return nullptr;
}

// Null both when the case has no result and when its verdict lacks this check.
const CheckRecord* find_check(const CaseOutcome& c, const std::string& label) {
    if (!c.result) return nullptr;
    for (const CheckRecord& check : c.result->checks)
        if (check.label == label) return &check;
    return nullptr;
}

// Without a result the exit status and seconds are empty strings, which json_number turns into
// null.
std::string status_of(const CaseOutcome& c) { return c.result ? status_name(c.result->status) : "failed"; }
std::string cause_of(const CaseOutcome& c) { return c.result ? c.result->cause : c.missing_cause; }
std::string exit_of(const CaseOutcome& c) {
    return c.result && c.result->exit_status ? std::to_string(*c.result->exit_status) : std::string();
}
std::string seconds_of(const CaseOutcome& c) {
    return c.result && c.result->seconds ? fixed(*c.result->seconds, 3) : std::string();
}

// A margin's unit as a plot's axis names it.
std::string margin_axis(const CheckColumn& check) { return std::string("margin, ") + facts(check.quantity).margin_unit; }

}  // namespace

// Duplicates are recognised by label alone: a second call with the same label and another quantity
// keeps the first quantity. Columns keep the order of their first call.
void SummaryColumns::add_check(const std::string& label, Quantity quantity) {
    for (const CheckColumn& column : checks)
        if (column.label == label) return;
    checks.push_back({label, quantity});
}

// Header first, then one row per case: case, status, exit_status and cause, one column per
// override key, four per check (worst, at, where, margin) and seconds last. Every row has the same
// number of fields, since an unset key gives one empty cell and a missing check four (",,,,").
std::string summary_csv(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases) {
    std::string out = "case,status,exit_status,cause";
    for (const std::string& key : columns.keys) out += "," + csv_field(key);
    for (const CheckColumn& column : columns.checks)
        for (const char* field : {"_worst", "_at", "_where", "_margin"}) out += "," + csv_field(column.label + field);
    out += ",seconds\n";
    for (const CaseOutcome& c : cases) {
        out += csv_field(c.sweep_case->name) + "," + status_of(c) + "," + exit_of(c) + "," + csv_field(cause_of(c));
        for (const std::string& key : columns.keys) {
            const Override* o = find_set(*c.sweep_case, key);
            out += "," + (o ? csv_field(o->value) : std::string());
        }
        for (const CheckColumn& column : columns.checks) {
            const CheckRecord* check = find_check(c, column.label);
            out += check ? "," + check->worst + "," + check->at + "," + check->where + "," + check->margin : ",,,,";
        }
        out += "," + seconds_of(c) + "\n";
    }
    return out;
}

// Each case becomes one object with case, status, exit_status, cause, a "set" object, a
// "requirements" array and seconds. Unlike the CSV, keys the case does not set and checks its
// verdict lacks are left out rather than written empty; the first flags decide where commas go.
std::string summary_json(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases) {
    std::string out = "{\n  \"cases\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CaseOutcome& c = cases[i];
        out += std::string(i ? "," : "") + "\n    {\"case\": " + quoted_text(c.sweep_case->name) +
               ", \"status\": " + quoted_text(status_of(c)) + ", \"exit_status\": " + json_number(exit_of(c)) +
               ", \"cause\": " + quoted_text(cause_of(c)) + ",\n     \"set\": {";
        bool first = true;
        for (const std::string& key : columns.keys)
            if (const Override* o = find_set(*c.sweep_case, key)) {
                // json_value turns the override's stored TOML text back into a typed JSON value.
                out += std::string(first ? "" : ", ") + quoted_text(key) + ": " + json_value(o->value);
                first = false;
            }
        out += "},\n     \"requirements\": [";
        first = true;
        for (const CheckColumn& column : columns.checks)
            if (const CheckRecord* check = find_check(c, column.label)) {
                out += std::string(first ? "" : ",") + "\n       {\"name\": " + quoted_text(column.label) +
                       ", \"met\": " + (check->met ? "true" : "false") + ", \"worst\": " + json_number(check->worst) +
                       ", \"at\": " + json_number(check->at) + ", \"where\": " + quoted_text(check->where) +
                       ", \"margin\": " + json_number(check->margin) + "}";
                first = false;
            }
        out += "],\n     \"seconds\": " + json_number(seconds_of(c)) + "}";
    }
    return out + "\n  ]\n}\n";
}

// One line per case: its 1-based number (the plot's x), its name in quotes, its status, then one
// margin per check or "?" where there is none, which the script declares as the missing marker.
std::string margins_data(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases) {
    std::string out = "# case number, name, status, then each requirement's margin (? where there is none)\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        out += std::to_string(i + 1) + " \"" + cases[i].sweep_case->name + "\" " + status_of(cases[i]);
        for (const CheckColumn& column : columns.checks) {
            const CheckRecord* check = find_check(cases[i], column.label);
            out += " " + (check && !check->margin.empty() ? check->margin : std::string("?"));
        }
        out += "\n";
    }
    return out;
}

// One panel per check, and at least one so a model without checks still draws. Example: 5 checks
// give rows 3 and cols 2, so the SVG is 960 wide and, for up to 40 cases, 80 + 330 × 3 = 1070
// high.
std::string margins_script(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases) {
    const std::size_t panels = std::max<std::size_t>(1, columns.checks.size());
    const std::size_t rows = (panels + 1) / 2, cols = panels == 1 ? 1 : 2;
    std::string out =
        "# Each requirement's margin across the sweep's cases: below the zero line it is violated.\n"
        "# gnuplot margins.gp draws margins.svg beside it.\n" +
        std::string(gnuplot_to_script_folder) + "set terminal svg size " + std::to_string(480 * cols) + "," +
        std::to_string(80 + (cases.size() <= 40 ? 330 : 260) * rows) + " noenhanced background rgb 'white' font 'sans,10'\n"
        "set output 'margins.svg'\n"
        "set datafile missing '?'\n"
        "set style fill solid 0.8 noborder\n"
        "set boxwidth 0.7\n"
        "set key off\n"
        "set grid ytics\n"
        "set xzeroaxis lt -1\n"
        "set xrange [0.5:" + std::to_string(cases.size()) + ".5]\n";
    // Names under the cases while they fit; numbers beyond.
    out += cases.size() <= 40 ? "set xtics rotate by -60 font ',8'\n" : "set xlabel 'case'\n";
    out += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(cols) +
           " title 'margins of the requirements across " + std::to_string(cases.size()) + " cases'\n";
    // A lone titled panel plotting 0 keeps the multiplot from being empty.
    if (columns.checks.empty()) out += "set title 'the model has no requirements'\nplot 0\n";
    for (std::size_t i = 0; i < columns.checks.size(); ++i) {
        // Check i sits in data column 4 + i, after number, name and status.
        const std::string column = std::to_string(4 + i);
        // The third "using" column gives each box its own colour, one for a negative margin and
        // another otherwise; xtic(2) puts the case name under each box while there are at most 40
        // cases.
        out += "set title '" + columns.checks[i].label + "'\nset ylabel '" + margin_axis(columns.checks[i]) + "'\n" +
               // The zero line, drawn as a curve so that the range always holds it.
               "plot 'margins.dat' using 1:" + column + ":($" + column + " < 0 ? 0xd62728 : 0x2ca02c)" +
               (cases.size() <= 40 ? ":xtic(2)" : "") + " with boxes lc rgb variable, 0 with lines lt -1\n";
    }
    return out + "unset multiplot\n";
}

}  // namespace zelhost
