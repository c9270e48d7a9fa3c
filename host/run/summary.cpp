/*
 * Keeps, for each generic entity that names both a heater group and a sensor group, a
 * ControlRecord of per-run figures, then formats them as text. call samples the heaters' loads
 * after each module call and first has hold_until credit the previous loads with the time since
 * held_since_. record samples the sensor mean, the temperatures and the energy flows at output
 * times. held_since_ and last_time_ stay empty until call and record first run, and the text
 * methods then print "not available". text, unanswered_text and energy_text only read the records,
 * so after the run they can be called in any order.
 */
#include "run/summary.h"

#include "service/service_data.h"
#include "run/thermostat.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelhost {

namespace {

// A value that is not a number makes the range one too, rather than being passed over
// by the comparisons.
void widen(std::optional<double>& low, std::optional<double>& high, double value) {
    // Once a NaN has entered, both ends are NaN, and they stay so for the rest of the run.
    if (low && std::isnan(*low)) return;
    if (std::isnan(value)) {
        low = high = value;
        return;
    }
    if (!low || value < *low) low = value;
    if (!high || value > *high) high = value;
}

// For example, part 30 and whole 120 give "25.0"; callers only pass a whole above 0.
std::string percent(double part, double whole) { return fixed(100.0 * part / whole, 1); }

// For example, a count of 1 gives "1 node" and a count of 0 gives "0 nodes".
std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

RunSummary::RunSummary(const Model& model) : model_(&model) {
    for (const GenericEntity& entity : model.generics) {
        // An entity without both groups has nothing to switch or nothing to watch, so it gets no
        // record.
        if (entity.heater_group.empty() || entity.sensor_group.empty()) continue;
        ControlRecord control;
        control.entity = &entity;
        control.heaters = *group_node_positions(model, entity.heater_group);
        // Sorting and removing repeats makes a node listed twice in the heater group add its load
        // to the power only once.
        std::sort(control.heaters.begin(), control.heaters.end());
        control.heaters.erase(std::unique(control.heaters.begin(), control.heaters.end()), control.heaters.end());
        // Repeats stay, so a sensor listed twice weighs twice in the mean.
        control.sensors = *group_node_positions(model, entity.sensor_group);
        control.thermostat = is_thermostat_with_band(entity);
        if (control.thermostat) {
            // reals[0] is the upper temperature and reals[1] the lower; is_thermostat_with_band
            // has already checked that both exist.
            control.upper = entity.reals[0];
            control.lower = entity.reals[1];
        }
        controls_.push_back(std::move(control));
    }
}

// The loads left by the previous call are credited for the time since held_since_, and then
// held_since_ moves on. For example, with held_since_ at 10 s, time 15 s and power 20 W, energy
// gains 100 J and on_time gains 5 s if the heaters were on. The first call only sets held_since_.
void RunSummary::hold_until(double time) {
    const double interval = held_since_ && time > *held_since_ ? time - *held_since_ : 0.0;
    // The interval is taken before this check and this update, so a time at or before held_since_
    // credits nothing and leaves held_since_ where it was.
    if (held_since_ && !(time > *held_since_)) return;
    held_since_ = time;
    for (ControlRecord& c : controls_) {
        if (c.on) c.on_time += interval;
        c.energy += c.power * interval;
    }
}

void RunSummary::call(const State& state) {
    // The previous power has to be credited before the loop below replaces it with the new loads.
    hold_until(state.time);
    for (ControlRecord& c : controls_) {
        c.power = 0.0;
        for (std::int32_t p : c.heaters) {
            // heat_load is indexed by node position; each heater position appears once after the
            // constructor's dedup.
            const float load = state.heat_load[static_cast<std::size_t>(p)];
            c.power += static_cast<double>(load);
            // Stays true once any heater has seen a load other than 0, negative ones included;
            // unanswered_text reads it.
            c.loaded = c.loaded || load != 0.0f;
        }
        widen(c.power_min, c.power_max, c.power);
        // Only a positive total counts as on. Switchings count only changes of state: the first
        // call with power above 0 counts one switch-on, because on starts false.
        const bool on = c.power > 0.0;
        c.switch_ons += on && !c.on;
        c.switch_offs += !on && c.on;
        c.on = on;
    }
}

void RunSummary::record(const State& state) {
    last_time_ = state.time;
    // Only the first output time fills first_temperature_, so the stored heat spans from the first
    // output to the last.
    if (first_temperature_.empty()) first_temperature_ = state.temperature;
    last_temperature_ = state.temperature;
    // The state's flows are taken whole at each output, so energy_ holds the latest totals and not
    // a sum.
    energy_ = state.energy;
    for (ControlRecord& c : controls_) {
        // Skipping an empty group avoids dividing by 0, and it leaves mean_min empty, which text
        // reports as an empty group.
        if (c.sensors.empty()) continue;
        double mean = 0.0;
        // For example, sensors {3, 3, 5} at 20, 20 and 26 degC give a mean of 66 / 3 = 22 degC.
        for (std::int32_t p : c.sensors) mean += state.temperature[static_cast<std::size_t>(p)];
        mean /= static_cast<double>(c.sensors.size());
        widen(c.mean_min, c.mean_max, mean);
        // Only the first time the mean reaches the lower temperature is kept; a later drop below
        // does not clear it.
        if (c.thermostat && !c.band_reached && mean >= static_cast<double>(c.lower)) c.band_reached = state.time;
        // The sample that reached the band is already part of the held range.
        if (c.band_reached) widen(c.held_min, c.held_max, mean);
    }
}

std::string RunSummary::text() const {
    std::string out;
    // The heaters' figures cover the time their loads were held.
    const double run_time = held_since_.value_or(0.0);
    for (const ControlRecord& c : controls_) {
        const GenericEntity& e = *c.entity;
        out += "generic " + std::to_string(e.identifier) + " \"" + printable(e.description) + "\"\n";
        // Both an output and a held call are needed; without them the extremes and the means below
        // would be empty.
        if (!last_time_ || !held_since_) {
            out += "  not available, the run reached no output time\n";
            continue;
        }
        const std::string heaters = e.heater_group + " (" + counted(c.heaters.size(), "node") + ")";
        const std::string switchings = counted(static_cast<std::size_t>(c.switch_ons + c.switch_offs), "switching") +
                                       " (" + std::to_string(c.switch_ons) + " on, " + std::to_string(c.switch_offs) +
                                       " off)";
        // Over no time at all, a share of it or a mean power means nothing.
        if (c.thermostat && run_time > 0.0)
            out += "  heaters " + heaters + ": on " + percent(c.on_time, run_time) + " % of the time, mean power " +
                   fixed(c.energy / run_time, 2) + " W, " + switchings + "\n";
        else if (c.thermostat)
            out += "  heaters " + heaters + ": time on and mean power not available, no time passed; " + switchings +
                   "\n";
        else
            out += "  loads on " + heaters + ": mean " +
                   (run_time > 0.0 ? fixed(c.energy / run_time, 2) + " W" : "not available (no time passed)") +
                   ", min " + fixed(*c.power_min, 2) + " W, max " + fixed(*c.power_max, 2) + " W\n";
        out += "  sensor mean of " + e.sensor_group + " (" + counted(c.sensors.size(), "node") + "): ";
        // Once an output was recorded, mean_min is empty only when the sensor group has no nodes.
        if (c.mean_min)
            out += "min " + fixed(*c.mean_min, 2) + " degC, max " + fixed(*c.mean_max, 2) + " degC\n";
        else
            out += "none, the group is empty\n";
        // Only a thermostat has a band to report.
        if (!c.thermostat) continue;
        out += "  band " + fixed(c.lower, 2) + " to " + fixed(c.upper, 2) + " degC: ";
        if (c.band_reached)
            out += "reached at " + fixed(*c.band_reached, 1) + " s, then min " + fixed(*c.held_min, 2) + " degC, max " +
                   fixed(*c.held_max, 2) + " degC\n";
        else
            out += "never reached\n";
    }
    return out;
}

std::string RunSummary::unanswered_text(const std::string& module) const {
    std::string out;
    // Before any call has been held, no module has had a chance to load anything, so no warning is
    // given.
    if (!held_since_) return out;
    for (const ControlRecord& c : controls_) {
        // An entity whose heater group has no nodes could never show a load, so it is not
        // reported.
        if (c.loaded || c.heaters.empty()) continue;
        out += "zelhost: warning: generic " + std::to_string(c.entity->identifier) + " \"" +
               printable(c.entity->description) + "\": the module left no load on its heaters (" +
               c.entity->heater_group + ") in the whole run; is " + printable(module) +
               " the module that controls it?\n";
    }
    return out;
}

std::string RunSummary::energy_text() const {
    if (!last_time_) return "energy balance: not available, the run reached no output time\n";
    // The stored heat compares the first and the last recorded temperatures, with the model's
    // data.
    const double stored = heat_stored(*model_, first_temperature_, last_temperature_);
    const struct {
        const char* name;
        double joules;
    } terms[] = {{"in from the model's loads", energy_.model_loads},
                 {"in from the module", energy_.module_loads},
                 {"stored in the nodes", stored},
                 {"out to the boundaries", energy_.to_boundaries}};
    std::string out = "energy balance from 0 to " + fixed(*last_time_, 1) + " s:";
    double largest = 0.0;
    for (const auto& term : terms) {
        // Terms are checked in table order, and the first one that is not finite is the one named.
        if (!std::isfinite(term.joules)) return out + " not available, the heat " + term.name + " is not a finite number\n";
        largest = std::max(largest, std::fabs(term.joules));
    }
    // Its last digits are rounding noise: two significant ones say how well the run closes.
    const double residual = energy_.model_loads + energy_.module_loads - stored - energy_.to_boundaries;
    const std::string residual_text = scientific(residual, 2);
    // The column width is that of the widest value, the residual's included, so every figure lines
    // up on the right.
    std::size_t width = residual_text.size();
    for (const auto& term : terms) width = std::max(width, fixed(term.joules, 2).size());
    out += "\n";
    // Each name is padded to 27 characters, and each value is right-aligned to width.
    const auto line = [&](const char* name, const std::string& value) {
        out += "  " + std::string(name) + std::string(27 - std::strlen(name), ' ') +
               std::string(width - value.size(), ' ') + value + " J";
    };
    for (const auto& term : terms) {
        line(term.name, fixed(term.joules, 2));
        out += "\n";
    }
    line("residual", residual_text);
    // The residual is also shown as a fraction of the largest term: 0.5 J against 1000 J gives
    // 0.0005. When every term is 0, no fraction is given.
    out += largest > 0.0 ? " (" + scientific(std::fabs(residual) / largest, 2) + " of the largest term)\n" : "\n";
    return out;
}

}  // namespace zelhost
