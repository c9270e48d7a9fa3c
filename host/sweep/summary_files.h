// What a sweep leaves for its reader: summary.csv (one row per case: its overrides, status,
// exit status and cause, each requirement's worst value, time and margin, and last its time
// in seconds), the same as summary.json, and margins.dat with margins.gp, a gnuplot script
// that draws each requirement's margin across the cases.
//
// Everything but the seconds is the same bytes whatever ran the cases, and in what order.
#pragma once

#include "sweep/sweep_file.h"
#include "verify/verdict.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct CaseOutcome {
    const SweepCase* sweep_case = nullptr;
    std::optional<Verdict> result;  // none: no result (a Slurm task that left none)
    std::string missing_cause;        // then why
};

struct CheckColumn {
    std::string label;  // the check's label: "heaters.duty"
    Quantity quantity = Quantity::temperature;
};

struct SummaryColumns {
    std::vector<std::string> keys;    // override keys
    std::vector<CheckColumn> checks;  // requirement checks, in the order first met

    // A check, the first time its label is met.
    void add_check(const std::string& label, Quantity quantity);
};

std::string summary_csv(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases);
std::string summary_json(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases);
std::string margins_data(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases);
// The script reads margins.dat beside it and draws margins.svg there.
std::string margins_script(const SummaryColumns& columns, const std::vector<CaseOutcome>& cases);

}  // namespace zelhost
