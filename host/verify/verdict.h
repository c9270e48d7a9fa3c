// A run's result as a file (zelhost --result, and each case of a sweep): whether it
// completed and met its requirements, and each requirement's worst value, time and margin,
// as the report writes them. TOML, so that a sweep reads it back with the model's reader.
#pragma once

#include "verify/requirements.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

enum class RunStatus { met, violated, failed };

const char* status_name(RunStatus status);

// Text in double quotes as TOML and JSON both read it: quotes, backslashes and control
// characters escaped, UTF-8 as it is.
std::string quoted_text(const std::string& text);

struct CheckRecord {
    std::string label, worst, at, where, margin;  // texts as worst_text() and the others give them
    bool met = false;
    std::string quantity;  // its record's name (quantities.h)
};

struct Verdict {
    RunStatus status = RunStatus::failed;
    std::optional<int> exit_status;  // none: the process ended another way (a signal)
    std::string cause;               // why it failed
    std::vector<CheckRecord> checks;
    // What a sweep keeps beside: a fingerprint of the case's inputs, and its time.
    std::string inputs;
    std::optional<double> seconds;
};

// The result of a run that completed (or not) with these checks.
Verdict verdict_of(const Model& model, const std::vector<Check>& checks, bool completed);

std::string verdict_text(const Verdict& result);

// The result a file holds, or nothing and why.
std::optional<Verdict> parse_verdict(const std::string& text, const std::string& name, std::string& error);

}  // namespace zelhost
