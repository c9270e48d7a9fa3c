/*
 * Judges a run against the model's requirements as the solver reports steps and the module's
 * calls. Temperature requirements keep a running worst value, margin, time and node per check.
 * Heater-control requirements accumulate on time, energy, covered time and switchings. The
 * constructor gives each requirement a slot, an index either into the parallel temperature and
 * rate check vectors or into the control states, and every later method reaches its state through
 * slot_. Loads set at a call are counted by hold_until up to the next step end or call, so events
 * must arrive in time order. results() turns the state into checks, and requirements_text writes
 * the report.
 */
#include "verify/requirements.h"

#include "csv/csv.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelhost {

namespace {

// A window with no end runs to infinity, so every later time is inside it.
double window_end(const Requirement& r) { return r.to.value_or(std::numeric_limits<double>::infinity()); }

// How far inside its limits a temperature is; a value that is not a number is outside.
double temperature_margin(const Requirement& r, double value) {
    // Starting at infinity means a side without a limit never constrains. For example, min 10, max
    // 40 and value 38 give min(28, 2) = 2. A NaN makes the min() results meaningless, so it is
    // mapped to minus infinity, the worst margin possible.
    double margin = std::numeric_limits<double>::infinity();
    if (r.min) margin = std::min(margin, value - *r.min);
    if (r.max) margin = std::min(margin, *r.max - value);
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : margin;
}

// How far inside its limit a rate of change is, either way.
double rate_margin(const Requirement& r, double rate) {
    // Needs max_rate set; judge skips requirements without it. A rate of -0.3 K/s against a limit
    // of 0.5 gives 0.2.
    return std::isnan(rate) ? -std::numeric_limits<double>::infinity() : *r.max_rate - std::fabs(rate);
}

// Dereferences only the limit its quantity belongs to. results() makes a check only when that
// limit is set, and a temperature check only when min or max is.
std::string limit_text(const Check& c) {
    const Requirement& r = *c.requirement;
    const QuantityFacts& f = facts(c.quantity);
    switch (c.quantity) {
        case Quantity::temperature:
            if (r.min && r.max) return "from " + fixed(*r.min, 2) + " to " + fixed(*r.max, 2) + " degC";
            if (r.min) return "at least " + fixed(*r.min, 2) + " degC";
            return "at most " + fixed(*r.max, 2) + " degC";
        case Quantity::rate: return f.limit_phrase + (" " + fixed(*r.max_rate, f.decimals)) + " " + f.unit;
        case Quantity::duty: return f.limit_phrase + (" " + fixed(*r.max_duty, f.decimals));
        case Quantity::mean_power: return f.limit_phrase + (" " + fixed(*r.max_mean_power, f.decimals)) + " " + f.unit;
        case Quantity::switchings: return f.limit_phrase + (" " + std::to_string(*r.max_switchings));
    }
    return {};
}

// " W", or nothing for a quantity without a unit.
std::string unit_after(const char* unit) { return *unit ? std::string(" ") + unit : std::string(); }

// The window is added only when it starts after 0 or has an end. For example, from 100 with no end
// gives " from 100.0 s".
std::string subject_text(const Model& model, const Requirement& r) {
    std::string out;
    switch (r.subject) {
        case Requirement::Subject::node: out = "node " + r.target; break;
        case Requirement::Subject::each_node_of_group: out = "each node of " + r.target; break;
        case Requirement::Subject::group_mean: out = "mean of " + r.target; break;
        case Requirement::Subject::control: out = "control " + r.target; break;
    }
    if (r.from > 0.0 || r.to) {
        out += " from " + fixed(r.from, 1) + " s";
        if (r.to) out += " to " + fixed(*r.to, 1) + " s";
    }
    (void)model;
    return out;
}

}  // namespace

std::string Check::label() const { return requirement->name + facts(quantity).label_suffix; }

// A non-control requirement takes the same slot in both the temperature and the rate vectors. The
// rate copy is pushed after its quantity changes, so the temperature check keeps
// Quantity::temperature.
RequirementChecks::RequirementChecks(const Model& model) : model_(&model) {
    for (const Requirement& r : model.requirements) {
        if (r.subject != Requirement::Subject::control) {
            slot_.push_back(temperature_checks_.size());
            Check check;
            check.requirement = &r;
            temperature_checks_.push_back(check);
            check.quantity = Quantity::rate;
            rate_checks_.push_back(check);
            continue;
        }
        slot_.push_back(controls_.size());
        ControlState control;
        const GenericEntity* entity = model.find_generic(r.control);
        // Node index i sits at position i + 1 in the solver's vectors, as judge and call() read
        // them.
        if (const NodeGroup* group = entity ? model.find_group(entity->heater_group) : nullptr)
            for (std::size_t i : group->nodes) control.heaters.push_back(i + 1);
        // Sorting and deduplicating means a node listed twice adds its load once.
        std::sort(control.heaters.begin(), control.heaters.end());
        control.heaters.erase(std::unique(control.heaters.begin(), control.heaters.end()), control.heaters.end());
        controls_.push_back(std::move(control));
    }
}

// The first call only records t and counts nothing. After that, a time not later than the last is
// ignored, so a step end and a call at the same time add no time twice.
void RequirementChecks::hold_until(double t) {
    const double since = held_since_.value_or(t);
    if (held_since_ && !(t > since)) return;
    held_since_ = t;
    for (std::size_t i = 0; i < model_->requirements.size(); ++i) {
        const Requirement& r = model_->requirements[i];
        if (r.subject != Requirement::Subject::control) continue;
        ControlState& c = controls_[slot_[i]];
        // The part of the interval inside the window counts.
        const double held = std::max(0.0, std::min(t, window_end(r)) - std::max(since, r.from));
        c.covered += held;
        // power and on are those the last call() set, so time before any call counts as off with
        // zero power.
        c.energy += c.power * held;
        if (c.on) c.on_time += held;
    }
}

// A window includes both its ends.
void RequirementChecks::judge(double t, const std::vector<double>& value, Quantity quantity) {
    const bool rate = quantity == Quantity::rate;
    for (std::size_t i = 0; i < model_->requirements.size(); ++i) {
        const Requirement& r = model_->requirements[i];
        if (r.subject == Requirement::Subject::control || !(t >= r.from && t <= window_end(r))) continue;
        if (rate ? !r.max_rate : !(r.min || r.max)) continue;
        Check& check = (rate ? rate_checks_ : temperature_checks_)[slot_[i]];
        const auto consider = [&](double v, std::size_t node) {
            const double margin = rate ? rate_margin(r, v) : temperature_margin(r, v);
            // Only a strictly smaller margin replaces the worst, so the first of equal worsts
            // keeps its time and node. This holds across all of the requirement's nodes, because a
            // check is kept per requirement.
            if (check.worst && !(margin < check.margin)) return;
            check.worst = v;
            check.margin = margin;
            check.time = t;
            check.node = node;
        };
        if (r.subject == Requirement::Subject::group_mean) {
            double mean = 0.0;
            // A mean has no node of its own, so the check records the group's first node.
            for (std::size_t n : r.nodes) mean += value[n + 1];
            consider(mean / static_cast<double>(r.nodes.size()), r.nodes[0]);
        } else {
            for (std::size_t n : r.nodes) consider(value[n + 1], n);
        }
    }
}

// Both ends are judged first, then any window edge strictly inside the step, using values on the
// line between the ends. For example, with a step from 0 to 10 s and an edge at 4 s, w = 0.4, and
// each value is start + 0.4 * (end - start).
void RequirementChecks::judge_step(double t0, const std::vector<double>& start, double t1,
                                   const std::vector<double>& end, Quantity quantity) {
    judge(t0, start, quantity);
    judge(t1, end, quantity);
    // A window's edge inside the step: the step's line between its ends there.
    std::vector<double> between;
    for (const Requirement& r : model_->requirements) {
        if (r.subject == Requirement::Subject::control) continue;
        for (const double edge : {r.from, window_end(r)}) {
            if (!(edge > t0 && edge < t1)) continue;
            const double w = (edge - t0) / (t1 - t0);
            between.resize(start.size());
            for (std::size_t p = 0; p < start.size(); ++p) between[p] = start[p] + w * (end[p] - start[p]);
            judge(edge, between, quantity);
        }
    }
}

void RequirementChecks::step(double t0, const std::vector<double>& start, double t1, const std::vector<double>& end) {
    // Loads are held to the step's end before its temperatures are judged; rates arrive separately
    // through rates().
    hold_until(t1);
    judge_step(t0, start, t1, end, Quantity::temperature);
}

bool RequirementChecks::judges_rates() const {
    return std::any_of(model_->requirements.begin(), model_->requirements.end(),
                       [](const Requirement& r) { return r.max_rate.has_value(); });
}

void RequirementChecks::rates(double t0, const std::vector<double>& start, double t1, const std::vector<double>& end) {
    judge_step(t0, start, t1, end, Quantity::rate);
}

void RequirementChecks::call(const State& state) {
    const double t = state.time;
    // This must run before the new loads are read, so the interval up to t is counted at the
    // previous call's power.
    hold_until(t);
    judge(t, state.temperature, Quantity::temperature);
    for (std::size_t i = 0; i < model_->requirements.size(); ++i) {
        const Requirement& r = model_->requirements[i];
        if (r.subject != Requirement::Subject::control) continue;
        ControlState& c = controls_[slot_[i]];
        c.power = 0.0;
        // Sums the heat loads at the control's heater positions; the heaters count as on when the
        // total is positive.
        for (std::size_t p : c.heaters) c.power += static_cast<double>(state.heat_load[p]);
        const bool on = c.power > 0.0;
        // Switchings count only at calls inside the window. Since on starts false, the first call
        // that finds the heaters on counts as one.
        if (on != c.on && t >= r.from && t <= window_end(r)) ++c.switchings;
        c.on = on;
    }
}

// Checks come in the model's requirement order, with a requirement's range check before its rate
// check.
std::vector<Check> RequirementChecks::results() const {
    std::vector<Check> out;
    for (std::size_t i = 0; i < model_->requirements.size(); ++i) {
        const Requirement& r = model_->requirements[i];
        if (r.subject != Requirement::Subject::control) {
            if (r.min || r.max) out.push_back(temperature_checks_[slot_[i]]);
            if (r.max_rate) out.push_back(rate_checks_[slot_[i]]);
            continue;
        }
        const ControlState& c = controls_[slot_[i]];
        // A window that no time of the run covers has no value to judge, in any limit.
        const bool covered = c.covered > 0.0;
        const auto add = [&](Quantity quantity, double value, double limit) {
            Check check;
            check.requirement = &r;
            check.quantity = quantity;
            // Without coverage, worst stays empty, so met() is false and the report says no time
            // was spent in the window. The margin is still the limit minus 0.
            if (covered) check.worst = value;
            check.margin = limit - value;
            out.push_back(check);
        };
        // For example, 30 s on over 120 s covered gives a duty of 0.25 and a margin of the limit
        // minus 0.25.
        if (r.max_duty) add(Quantity::duty, covered ? c.on_time / c.covered : 0.0, *r.max_duty);
        if (r.max_mean_power) add(Quantity::mean_power, covered ? c.energy / c.covered : 0.0, *r.max_mean_power);
        if (r.max_switchings)
            add(Quantity::switchings, static_cast<double>(c.switchings), static_cast<double>(*r.max_switchings));
    }
    return out;
}

// These return empty text when the check has no worst value, so the writers leave the field out.
std::string worst_text(const Check& check) {
    return check.worst ? fixed(*check.worst, facts(check.quantity).decimals) : std::string();
}

std::string margin_text(const Check& check) {
    return check.worst ? fixed(check.margin, facts(check.quantity).decimals) : std::string();
}

std::string time_text(const Check& check) {
    return check.worst && facts(check.quantity).timed ? csv_number(check.time) : std::string();
}

std::string requirements_text(const Model& model, const std::vector<Check>& checks) {
    // With no checks there is no counts line either.
    if (checks.empty()) return {};
    const auto violated = static_cast<std::size_t>(
        std::count_if(checks.begin(), checks.end(), [](const Check& c) { return !c.met(); }));
    std::string out = "requirements: " + std::to_string(checks.size() - violated) + " met, " +
                      std::to_string(violated) + " violated\n";
    for (const Check& c : checks) {
        const Requirement& r = *c.requirement;
        out += "  " + std::string(c.met() ? "met      " : "VIOLATED ") + printable(c.label()) + ": " +
               printable(subject_text(model, r)) + ", " + limit_text(c) + ": ";
        if (!c.worst) {
            out += "the run spent no time in its window\n";
            continue;
        }
        const QuantityFacts& f = facts(c.quantity);
        out += "worst " + worst_text(c) + unit_after(f.unit);
        if (f.timed) {
            // The node is named only for each-node-of-group checks, since a single node is already
            // named in the subject and a mean has none.
            if (r.subject == Requirement::Subject::each_node_of_group) out += " (" + model.nodes[c.node].name + ")";
            out += " at " + fixed(c.time, 1) + " s";
        }
        // A margin in a share of the time or a count is written bare, as its value is.
        out += ", margin " + margin_text(c) + unit_after(*f.unit ? f.margin_unit : "") + "\n";
    }
    return out;
}

}  // namespace zelhost
