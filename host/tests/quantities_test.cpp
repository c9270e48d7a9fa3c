// Each quantity a requirement can limit reaches every reader from its one record: the model's
// key, the report's limit and unit, the result file and a sweep's margins plot.
#include "model/quantities.h"
#include "model/read_model.h"
#include "sweep/summary_files.h"
#include "verify/requirements.h"
#include "verify/verdict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace zelhost {
namespace {

// One requirement per quantity, its limit set from the record's key.
std::string model_with_each_quantity() {
    // One node h in group H, controller generic 5 heating H, and a requirement t limiting h's
    // temperature; the loop below adds one limit per further quantity.
    std::string text = R"([run]
end_time = 10
output_step = 10
[[node]]
name = "h"
capacitance = 1
temperature = 0
[[group]]
name = "H"
nodes = ["h"]
[[generic]]
id = 5
description = "a controller"
heater_group = "H"
[[requirement]]
name = "t"
node = "h"
max = 30
)";
    // The first pass adds each node quantity's limit key to requirement t. The second opens
    // requirement c on control 5 and adds each control quantity's key. Every record with a
    // limit_key thus gets exactly one line set to 1.
    for (const bool control : {false, true}) {
        if (control) text += "[[requirement]]\nname = \"c\"\ncontrol = 5\n";
        for (const QuantityFacts& f : quantity_facts)
            if (f.limit_key && f.of_control == control) text += std::string(f.limit_key) + " = 1\n";
    }
    return text;
}

// Each record must be found again by its quantity and by its name, and no two records may share a
// name or a label suffix.
TEST(Quantities, EachRecordHasEveryFactAndItsOwnNames) {
    std::set<std::string> names, suffixes;
    for (const QuantityFacts& f : quantity_facts) {
        EXPECT_EQ(&facts(f.quantity), &f);
        EXPECT_EQ(facts_named(f.name), &f);
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_TRUE(suffixes.insert(f.label_suffix).second) << f.name;
        EXPECT_NE(f.unit, nullptr) << f.name;
        EXPECT_STRNE(f.margin_unit, "") << f.name;
        EXPECT_GE(f.decimals, 0) << f.name;
        // Only a temperature is limited by min and max; every other quantity has its key and words.
        EXPECT_EQ(f.limit_key == nullptr, f.quantity == Quantity::temperature) << f.name;
        EXPECT_EQ(f.limit_phrase == nullptr, f.quantity == Quantity::temperature) << f.name;
    }
}

// The guide's list of the quantities a result file names is the records'.
TEST(Quantities, TheGuideNamesEachOne) {
    // The guide is read whole, in binary mode, from the docs directory given by ZELHOST_DOCS_DIR.
    std::ifstream guide(std::string(ZELHOST_DOCS_DIR) + "/zelhost.md", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(guide)), std::istreambuf_iterator<char>());
    std::string list;
    // Builds "(`a`, `b`, ...)" in record order, so the guide must list the names in that order,
    // right after its phrase.
    for (const QuantityFacts& f : quantity_facts) list += std::string(list.empty() ? "(`" : "`, `") + f.name;
    list += "`)";
    EXPECT_NE(text.find("the `quantity` it limits\n" + list), std::string::npos) << list;
}

TEST(Quantities, ReachTheReaderTheReportTheResultFileAndTheMarginsPlot) {
    const ReadResult read = parse_model(model_with_each_quantity(), "m.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    // Two states, at 0 and 10 s, with a rates call between, give each quantity samples to judge.
    RequirementChecks checks(*read.model);
    State state;
    state.time = 0.0;
    state.temperature = {0.0, 10.0};
    state.heat_load = {0.0f, 2.0f};
    checks.call(state);
    checks.rates(0.0, {0.0, 0.5}, 10.0, {0.0, -1.5});
    state.time = 10.0;
    checks.call(state);
    const std::vector<Check> results = checks.results();
    // One result per record, since the model limits each quantity once.
    ASSERT_EQ(results.size(), std::size(quantity_facts));

    const std::string report = requirements_text(*read.model, results);
    std::string error;
    const std::optional<Verdict> verdict =
        parse_verdict(verdict_text(verdict_of(*read.model, results, true)), "result.toml", error);
    ASSERT_TRUE(verdict) << error;
    SweepCase sweep_case;
    sweep_case.name = "one";
    SummaryColumns columns;
    // The plot's columns come from the parsed checks, each mapped back to its quantity by its
    // name.
    for (const CheckRecord& record : verdict->checks) columns.add_check(record.label, facts_named(record.quantity)->quantity);
    const std::string plot = margins_script(columns, {CaseOutcome{&sweep_case, verdict, ""}});

    // For each result, its label (requirement name plus the record's suffix), quantity name and
    // margin unit must reach the result file and the plot, and its limit phrase and unit the
    // report.
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QuantityFacts& f = facts(results[i].quantity);
        const std::string label = results[i].label();
        EXPECT_EQ(label, results[i].requirement->name + f.label_suffix);
        EXPECT_EQ(verdict->checks[i].quantity, f.name);
        EXPECT_EQ(verdict->checks[i].label, label);
        EXPECT_NE(plot.find("set title '" + label + "'\nset ylabel 'margin, " + std::string(f.margin_unit) + "'"),
                  std::string::npos)
            << f.name << " in\n" << plot;
        if (f.limit_phrase) EXPECT_NE(report.find(f.limit_phrase), std::string::npos) << f.name << " in\n" << report;
        // A quantity with an empty unit string has no unit to find after its worst value.
        if (*f.unit) EXPECT_NE(report.find(worst_text(results[i]) + " " + f.unit), std::string::npos) << f.name;
    }
}

// What pandas, gnuplot and a TOML or JSON reader take as they are: numbers as numbers, one name
// for one thing, column names without blanks.
TEST(Quantities, ResultsAndSummariesHoldNumbersAsNumbers) {
    const ReadResult read = parse_model(model_with_each_quantity(), "m.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    RequirementChecks checks(*read.model);
    State state;
    // h at 40 against t's max of 30 gives worst 40 and margin -10 (30 - 40), at time 0, the first
    // state's time.
    state.temperature = {0.0, 40.0};
    state.heat_load = {0.0f, 2.0f};
    checks.call(state);
    state.time = 10.0;
    checks.call(state);
    const std::string result = verdict_text(verdict_of(*read.model, checks.results(), true));
    EXPECT_NE(result.find("\n[[requirement]]\nname = \"t\"\nquantity = \"temperature\"\nmet = false\nworst = 40.000\n"
                          "at = 0\nmargin = -10.000\n"),
              std::string::npos)
        << result;

    std::string error;
    const std::optional<Verdict> verdict = parse_verdict(result, "result.toml", error);
    ASSERT_TRUE(verdict) << error;
    SweepCase sweep_case;
    sweep_case.name = "cold";
    // The values are given as text: -150, 1e3, a TOML array in single quotes and a string with
    // escaped quotes. The JSON must hold them as the number -150, the number 1000, the array ["h"]
    // and the same escaped string.
    sweep_case.set = {{"boundary.space.temperature", "-150"}, {"run.end_time", "1e3"}, {"group.H.nodes", "['h']"},
                      {"generic.5.description", "\"a \\\"quoted\\\" one\""}};
    SummaryColumns columns;
    for (const Override& o : sweep_case.set) columns.keys.push_back(o.key);
    for (const CheckRecord& record : verdict->checks) columns.add_check(record.label, facts_named(record.quantity)->quantity);
    const std::vector<CaseOutcome> cases = {CaseOutcome{&sweep_case, verdict, ""}};
    const std::string json = summary_json(columns, cases);
    EXPECT_NE(json.find("\"set\": {\"boundary.space.temperature\": -150, \"run.end_time\": 1000, \"group.H.nodes\": [\"h\"], "
                        "\"generic.5.description\": \"a \\\"quoted\\\" one\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"t\", \"met\": false, \"worst\": 40.000, \"at\": 0, \"where\": \"\", \"margin\": -10.000}"),
              std::string::npos)
        << json;
    const std::string csv = summary_csv(columns, cases);
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(header.find(' '), std::string::npos) << header;
    // Check labels gain suffixes such as .rate and .duty, then _worst, _at, _where and _margin per
    // column.
    EXPECT_NE(header.find(",t_worst,t_at,t_where,t_margin,t.rate_worst,t.rate_at,t.rate_where,t.rate_margin,c.duty_worst,"), std::string::npos) << header;
}

}  // namespace
}  // namespace zelhost
