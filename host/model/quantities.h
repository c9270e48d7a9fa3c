// What a requirement can limit, one record each: everything that reads, judges, reports or
// summarises a quantity takes its facts from here, so that a new quantity is its record and
// its judging, and nothing else names it.
#pragma once

#include <string_view>

namespace zelhost {

enum class Quantity { temperature, rate, duty, mean_power, switchings };

struct QuantityFacts {
    Quantity quantity;
    const char* name;          // in the result file, the summaries and the docs
    const char* label_suffix;  // after the requirement's name in a check's label ("heaters.duty")
    const char* limit_key;     // the model's key of its limit (a temperature's: "min" and "max")
    const char* limit_phrase;  // the report's words before the limit ("duty at most")
    const char* unit;          // of the value, as the report writes it after a blank; "" for none
    const char* margin_unit;   // of the margin, as a plot's axis names it
    int decimals;              // of the value and the margin, in the report and every file
    bool timed;                // its worst value has a time and a node (else it is the window's)
    bool of_control;           // it limits a heater control (else a node, a group or a group's mean)
};

inline constexpr QuantityFacts quantity_facts[] = {
    {Quantity::temperature, "temperature", "", nullptr, nullptr, "degC", "K", 3, true, false},
    // dT/dt, either way: its worst is the fastest change, signed, its margin the limit less its size.
    {Quantity::rate, "rate", ".rate", "max_rate", "rate at most", "K/s", "K/s", 5, true, false},
    {Quantity::duty, "duty", ".duty", "max_duty", "duty at most", "", "share of the time", 4, false, true},
    {Quantity::mean_power, "mean_power", ".mean_power", "max_mean_power", "mean power at most", "W", "W", 3, false,
     true},
    {Quantity::switchings, "switchings", ".switchings", "max_switchings", "switchings at most", "", "switchings", 0,
     false, true},
};

constexpr const QuantityFacts& facts(Quantity quantity) {
    for (const QuantityFacts& f : quantity_facts)
        if (f.quantity == quantity) return f;
    return quantity_facts[0];
}

// The record of a name as the result file writes it, or null.
constexpr const QuantityFacts* facts_named(std::string_view name) {
    for (const QuantityFacts& f : quantity_facts)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace zelhost
