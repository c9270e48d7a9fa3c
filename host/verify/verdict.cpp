/*
 * Builds a run's verdict from its checks, writes it as TOML, and reads such text back. verdict_of
 * turns each check into the strings that the report's formatters give. verdict_text writes the
 * top-level fields and then one requirement table per check. parse_verdict re-formats the numbers
 * it reads with the same formatters, so a parsed verdict's strings compare equal to freshly made
 * ones.
 */
#include "verify/verdict.h"

#include "csv/csv.h"
#include "model/toml.h"
#include "text/format.h"

namespace zelhost {

namespace {

// These are the statuses parse_verdict tries, matched through status_name.
constexpr RunStatus statuses[] = {RunStatus::met, RunStatus::violated, RunStatus::failed};

}  // namespace

std::string quoted_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* status_name(RunStatus status) {
    switch (status) {
        case RunStatus::met: return "met";
        case RunStatus::violated: return "violated";
        case RunStatus::failed: return "failed";
    }
    // An enum value outside the three reads as failed.
    return "failed";
}

Verdict verdict_of(const Model& model, const std::vector<Check>& checks, bool completed) {
    Verdict result;
    bool all_met = true;
    for (const Check& c : checks) {
        // where starts empty and is set only for each-node-of-group checks that have a worst
        // value.
        CheckRecord record{c.label(), worst_text(c), time_text(c), "", margin_text(c), c.met(), facts(c.quantity).name};
        if (c.worst && c.requirement->subject == Requirement::Subject::each_node_of_group)
            record.where = model.nodes[c.node].name;
        all_met = all_met && c.met();
        result.checks.push_back(std::move(record));
    }
    // A run that did not complete fails whatever its checks say. A completed run with no checks at
    // all is met.
    result.status = !completed ? RunStatus::failed : all_met ? RunStatus::met : RunStatus::violated;
    return result;
}

std::string verdict_text(const Verdict& r) {
    std::string out = "status = " + quoted_text(status_name(r.status)) + "\n";
    if (r.exit_status) out += "exit_status = " + std::to_string(*r.exit_status) + "\n";
    if (!r.cause.empty()) out += "cause = " + quoted_text(r.cause) + "\n";
    if (!r.inputs.empty()) out += "inputs = " + quoted_text(r.inputs) + "\n";
    if (r.seconds) out += "seconds = " + fixed(*r.seconds, 3) + "\n";
    // The numbers as numbers, as the report writes them; a value the run has none of is left out.
    const auto number = [](const char* key, const std::string& text) {
        return text.empty() ? std::string() : std::string(key) + " = " + text + "\n";
    };
    for (const CheckRecord& c : r.checks)
        out += "\n[[requirement]]\nname = " + quoted_text(c.label) + "\nquantity = " + quoted_text(c.quantity) +
               "\nmet = " + (c.met ? "true" : "false") + "\n" + number("worst", c.worst) + number("at", c.at) +
               (c.where.empty() ? "" : "where = " + quoted_text(c.where) + "\n") + number("margin", c.margin);
    return out;
}

std::optional<Verdict> parse_verdict(const std::string& text, const std::string& name, std::string& error) {
    toml::parse_result parsed = toml::parse(text, std::string_view(name));
    if (!parsed) {
        error = name + ": " + std::string(parsed.error().description());
        return std::nullopt;
    }
    const toml::table& root = parsed.table();
    Verdict r;
    // A missing or non-string status reads as empty, which matches no name below.
    const std::string status = root["status"].value_or(std::string());
    bool known = false;
    for (RunStatus s : statuses)
        if (status == status_name(s)) r.status = s, known = true;
    if (!known) {
        error = name + ": no status met, violated or failed";
        return std::nullopt;
    }
    if (const auto e = root["exit_status"].value<std::int64_t>()) r.exit_status = static_cast<int>(*e);
    r.cause = root["cause"].value_or(std::string());
    r.inputs = root["inputs"].value_or(std::string());
    r.seconds = root["seconds"].value<double>();
    if (const toml::array* checks = root["requirement"].as_array())
        for (const toml::node& each : *checks) {
            const toml::table* c = each.as_table();
            // Entries that are not tables are skipped, but an unknown quantity rejects the whole
            // file.
            if (!c) continue;
            CheckRecord record;
            record.label = (*c)["name"].value_or(std::string());
            record.quantity = (*c)["quantity"].value_or(std::string());
            const QuantityFacts* f = facts_named(record.quantity);
            if (!f) {
                error = name + ": requirement " + quoted_text(record.label) + " has no known quantity";
                return std::nullopt;
            }
            // Written again as the report writes them: the quantity's decimals, the time's shortest form.
            if (const auto v = (*c)["worst"].value<double>()) record.worst = fixed(*v, f->decimals);
            if (const auto v = (*c)["margin"].value<double>()) record.margin = fixed(*v, f->decimals);
            if (const auto v = (*c)["at"].value<double>()) record.at = csv_number(*v);
            record.where = (*c)["where"].value_or(std::string());
            // A missing met reads as false.
            record.met = (*c)["met"].value_or(false);
            r.checks.push_back(std::move(record));
        }
    return r;
}

}  // namespace zelhost
