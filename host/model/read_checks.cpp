/*
 * Checks single values of a model and phrases what is wrong with them, so that the TOML reader and
 * the CSV table readers word every fault alike. Each check returns an empty Problem when the value
 * passes, or a message that names the value by the label it is given. The caller adds where the
 * value is and which entry holds it. in_quotes and too_long are the shared pieces of that wording,
 * and the two message functions cover faults that need no value.
 */
#include "model/read_checks.h"

#include "model/model.h"
#include "text/format.h"


namespace zelhost {

std::string in_quotes(std::string_view s) {
    std::string quoted;
    quoted.reserve(s.size() + 2);
    // Room for both quotes is reserved up front so the quoted copy grows once: in_quotes("pcb")
    // gives 'pcb'.
    return quoted.append(1, '\'').append(s).append(1, '\'');
}

std::string too_long(std::size_t length, std::size_t max_length) {
    // Starts with a blank so it can follow a name: too_long(40, 32) gives " has 40 characters; at
    // most 32 fit".
    return " has " + std::to_string(length) + " characters; at most " + std::to_string(max_length) + " fit";
}

namespace {

// Names end up in CSV headers and, for groups, in blank-padded CHARACTER fields; a
// restricted alphabet keeps both unambiguous (no quoting, no trailing blanks).
bool is_plain_name(std::string_view name) {
    // An empty name fails here, so name_problem gives it the "must be non-empty" message.
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Problem positive_problem(std::string_view label, double v) {
    if (v > 0.0) return std::nullopt;
    return std::string(label) + " must be > 0, got " + shortest(v);
}

Problem fraction_problem(std::string_view label, double v) {
    // Zero fails and one passes: 0.5 and 1 are accepted, while 0 and 1.2 are not; NaN fails too,
    // since every comparison with it is false.
    if (v > 0.0 && v <= 1.0) return std::nullopt;
    return std::string(label) + " must be > 0 and <= 1, got " + shortest(v);
}

Problem temperature_problem(std::string_view label, double v) {
    // The bound is strict, so a temperature of exactly absolute zero in degC is rejected as well.
    if (v > -celsius_to_kelvin) return std::nullopt;
    return std::string(label) + " " + shortest(v) + " degC is not above absolute zero";
}

Problem capacitance_problem(double v) {
    // Zero passes: a node may hold no heat, and only a negative capacitance is refused.
    if (v >= 0.0) return std::nullopt;
    return "'capacitance' must be >= 0 (0 for a node that holds no heat), got " + shortest(v);
}

Problem name_problem(std::string_view name, std::string_view kind, std::size_t max_length) {
    const bool plain = is_plain_name(name);
    // The alphabet is checked before the length, so a name with a bad character gets that message
    // even when it is also too long.
    if (plain && name.size() <= max_length) return std::nullopt;
    const std::string what = std::string(kind) + " name " + in_quotes(name);
    if (!plain) return what + " must be non-empty and hold only letters, digits, '_', '-' and '.'";
    return what + too_long(name.size(), max_length);
}

std::string self_coupling_message(std::string_view node) { return "connects node " + in_quotes(node) + " to itself"; }

std::string boundary_load_message(std::string_view node) {
    return "boundary node " + in_quotes(node) + " holds its temperature, so a load on it has no effect";
}

}  // namespace zelhost
