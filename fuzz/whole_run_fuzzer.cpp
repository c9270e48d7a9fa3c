// Whole runs of zelhost: the fuzzer's bytes make a model (any node, capacitance, coupling,
// table, period, step, tolerance and end time the reader may meet), a command line, and the
// orders of a hostile module (hostile_orders.h). The real zelhost runs them as a child
// process with a time budget, and what it leaves must keep the run's invariants:
//
//   bound           the run ends within its budget: 3 s of processor time, 7 s of wall time
//                   beyond what the module sleeps, 1 GiB of memory (the models are small: at
//                   most six nodes and 2000 output steps, where a healthy run takes well
//                   under 1 s)
//   sanitizer       zelhost draws no sanitizer report
//   signal          zelhost ends by exiting, never by a signal of its own (its guard turns a
//                   module's crash into status 1)
//   complete        status 0 only when the CSV holds every output time up to end_time
//   times           the CSV's times strictly increase, each at its output time
//   header          the header is the model's, and every later line is a row of it
//   finite          no nan or inf in the CSV of a run that ends with status 0
//   balance         a completed run's energy balance closes to the solver's accuracy
//   loads           the CSV shows the load the module left to its significant digits
//   compare         a run said to match the reference has the reference's rows
//   inputs          no input is overwritten
//   cause           a timeout is reported only for a call that took that long
//   printable       no control character reaches the terminal
//   valid_runs      a valid model of ordinary quantities under a harmless module does not
//                   fail to step
//
// A violation aborts, so that libFuzzer keeps the input, after printing the model, the
// command line, the orders and what zelhost said.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "csv/csv.h"
#include "hostile_orders.h"
#include "model/read_model.h"
#include "solver/solver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

#define INVARIANTS(X) \
    X(bound) X(sanitizer) X(signal) X(complete) X(times) X(header) X(finite) X(balance) X(loads) X(compare) X(inputs) \
    X(cause) X(printable) X(valid_runs)

enum Invariant {
#define INVARIANT_ENUM(name) name,
    INVARIANTS(INVARIANT_ENUM)
#undef INVARIANT_ENUM
};
constexpr const char* invariant_names[] = {
#define INVARIANT_NAME(name) #name,
    INVARIANTS(INVARIANT_NAME)
#undef INVARIANT_NAME
};

using Order = HostileOrder;

enum class Source { model_file, dev_zero, fifo, folder, missing };

// One fuzz input, as zelhost is given it.
struct Input {
    std::string model_text;
    std::vector<Order> orders;
    std::vector<std::string> arguments;
    std::string csv = "out.csv";
    bool quiet = false;
    Source module = Source::model_file;
    std::optional<Source> compare;
    std::string compare_name;
    std::optional<double> call_timeout;
    // What the generator knows of the model beyond its text.
    bool radiation = false;
    bool tied = false;   // a coupling whose slope reaches 1e6 W/K: a conductance, or radiation at the hottest temperature given
    bool arithmetic = false;      // a node of capacitance 0
    // A tolerance below a microkelvin: below the rounding of a temperature of some 10^7 K,
    // and below what a step of the shortest length can meet after a jump of a boundary
    // onto a node of a microsecond's time constant, so that such a run may fail to step.
    bool tight = false;
    bool stiff = false;  // radiation, a conductance of 1000 W/K or more, or a table over temperature
    // One input in eight may hold what the reader or the command line refuses, or name an
    // input as an output: zelhost must refuse it, and quickly. The others run.
    bool mischief = false;
    bool extreme = false;  // quantities from the smallest double to the largest
    // What bounds the hottest temperature a run may reach: the hottest given (K), the
    // largest power of each model load summed (W), the least capacitance of a node that
    // holds heat (J/K, a table's least value) and the end time (s).
    double hottest_given = 0.0, loads_bound = 0.0, least_capacitance = INFINITY, end_time = 0.0;
};

bool ordered(const Input& input, std::initializer_list<HostileAction> actions) {
    for (const Order& order : input.orders)
        for (HostileAction a : actions)
            if (order.action == a) return true;
    return false;
}

// TEMPORARY: faults that are known and not yet mended on main. Each names the invariants it
// breaks and the inputs that reach it; a violation of one of those invariants on such an
// input is counted, not reported. Remove an entry once its mend has landed: the fuzzer then
// guards the mend. ZELOPEN_FUZZ_STRICT=all ignores the list, ZELOPEN_FUZZ_STRICT=<id> the
// entry of that id (to show what the fuzzer finds with it).
// Whether a radiating network may be heated past a million kelvin: a temperature given or
// written that high, or the heat the loads may give over the run (the model's and the
// module's, each at its largest, to the end time or a later stop time) on the least
// capacitance; or a load where an arithmetic node radiates, whose balance may lie anywhere.
bool may_pass_a_million_kelvin(const Input& in) {
    if (!in.radiation) return false;
    constexpr double million = 1e6;
    double power = in.loads_bound, end = in.end_time;
    for (const Order& o : in.orders) {
        if (o.action == HostileAction::temperature && !(std::fabs(o.value) + 273.15 < million)) return true;
        if (o.action == HostileAction::load) power += std::fabs(static_cast<double>(hostile_real(o.value)));
    }
    for (const std::string& a : in.arguments)
        if (a.rfind("--stop-time=", 0) == 0) end = std::max(end, std::strtod(a.c_str() + 12, nullptr));
    if (in.arithmetic && power > 0.0) return true;
    return !(in.hottest_given + power * end / in.least_capacitance < million);
}

struct PendingMend {
    const char* id;
    const char* fault;
    std::vector<Invariant> breaks;
    std::function<bool(const Input&)> reaches;
};

const std::vector<PendingMend> pending_mends = {
    {"hot_radiation_crawl",
     "a network heated to a million degrees and more under radiation, with no boundary, has capacitances below "
     "1e-16 of its couplings' slopes times the step: they are lost in rounding, the step's matrix turns singular, "
     "and the run crawls at the steps that keep it regular, or fails to step; or, where the steps stay long, "
     "the heat they store is rounding noise and the energy balance does not close (1e12 J stored from 5e7 J in)",
     {bound, valid_runs, balance},
     [](const Input& in) { return may_pass_a_million_kelvin(in); }},
};

std::size_t excused[sizeof invariant_names / sizeof *invariant_names];

// Outcomes feed libFuzzer as coverage of their own: zelhost runs in another process, so its
// branches are not seen, but the kinds of ends it reaches are.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t outcome_counters[4096];

struct Tally {
    ~Tally() {
        for (std::size_t i = 0; i < sizeof excused / sizeof *excused; ++i)
            if (excused[i] > 0)
                std::fprintf(stderr, "whole_run: %zu violations of '%s' excused as pending mends\n", excused[i],
                             invariant_names[i]);
    }
} tally;

std::string number(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string hex(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// ---- the input from the bytes -------------------------------------------------------

// Whether a model's quantities may be extreme (from the smallest double to the largest) or
// stay in the range of real models, where runs reach far enough for the module's orders.
bool extreme = false;
// The hottest temperature the input gives, in kelvin: where radiation's slope is steepest.
double hottest = 0.0;

// A positive quantity: the values at which things change, then anything.
double magnitude(FuzzedDataProvider& bytes) {
    static constexpr double picks[] = {0.1, 0.5, 1, 2, 10, 100, 600, 3600, 1e-3,
                                       1e-300, 4.9e-324, 1e-12, 1e-9, 1e-7, 1e-6, 1e6, 1e12, 1e30, 1e300};
    const std::size_t ordinary = 9;
    const std::size_t pick = bytes.ConsumeIntegralInRange<std::size_t>(0, extreme ? std::size(picks) + 1 : ordinary);
    if (pick == ordinary && !extreme) return std::ldexp(1.0 + bytes.ConsumeProbability<double>(),
                                                        bytes.ConsumeIntegralInRange(-10, 12));
    if (pick < std::size(picks)) return picks[pick];
    if (pick == std::size(picks)) return std::ldexp(1.0 + bytes.ConsumeProbability<double>(),
                                                     bytes.ConsumeIntegralInRange(-40, 40));
    return std::fabs(bytes.ConsumeFloatingPoint<double>());
}

double temperature(FuzzedDataProvider& bytes) {
    static constexpr double picks[] = {0, 20, -60, -10, 100, -273, -273.1499, 1e3, 1e5, 1e-300, -1e-300};
    const std::size_t pick = bytes.ConsumeIntegralInRange<std::size_t>(0, extreme ? std::size(picks) : 5);
    const double t = pick < std::size(picks) && (extreme || pick < 5)
                         ? picks[pick]
                         : extreme ? bytes.ConsumeFloatingPointInRange<double>(-273.2, 3000.0)
                                   : bytes.ConsumeFloatingPointInRange<double>(-150.0, 300.0);
    hottest = std::max(hottest, t + 273.15);
    return t;
}

// What a module may leave in an array: ordinary, tiny, huge and not numbers at all.
double written_value(FuzzedDataProvider& bytes) {
    static constexpr double picks[] = {NAN, INFINITY, -INFINITY, 3.4e38, -3.4e38, 1e39, 1e-8, 1e-40, -2e-7,
                                       1.0, 30.0, -5.0, 0.0, 1e300};
    const std::size_t pick = bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(picks));
    if (pick < std::size(picks)) return picks[pick];
    return bytes.ConsumeFloatingPointInRange<double>(-1e4, 1e4);
}

// A table [[t, v], ...]: with a period, its times spread from 0 to the period.
std::string table(FuzzedDataProvider& bytes, const std::function<double()>& value,
                  std::string& period_line) {
    const int points = bytes.ConsumeIntegralInRange(1, 4);
    const bool periodic = bytes.ConsumeBool();
    const double period = magnitude(bytes);
    std::string text = "[";
    double t = periodic ? 0.0 : (bytes.ConsumeBool() ? 0.0 : magnitude(bytes));
    double share = 0.0;
    for (int i = 0; i < points; ++i) {
        if (i > 0) {
            share = i == points - 1 ? 1.0 : share + (1.0 - share) * bytes.ConsumeProbability<double>();
            const double previous = t;
            t = periodic ? period * share : t + magnitude(bytes);
            if (!periodic && !(t > previous)) t = previous * 2.0 + 1.0;  // a sum that rounds back
        }
        text += (i > 0 ? ", [" : "[") + number(t) + ", " + number(value()) + "]";
    }
    if (periodic) {
        period_line = "period = " + number(period) + "\n";
    }
    return text + "]";
}

// A property over temperature, [[T, v], ...]: two or three points, each value > 0 unless
// in mischief, temperatures increasing unless they tie.
std::string temperature_table(FuzzedDataProvider& bytes, bool mischief, double* least = nullptr) {
    const int points = bytes.ConsumeIntegralInRange(2, 3);
    std::string text = "[";
    double t = temperature(bytes);
    for (int i = 0; i < points; ++i) {
        if (i > 0) t += bytes.ConsumeBool() ? 0.0 : magnitude(bytes);
        const double v = magnitude(bytes);
        if (least) *least = std::min(*least, v);
        text += (i > 0 ? ", [" : "[") + number(t) + ", " + number(mischief && bytes.ConsumeBool() ? -v : v) + "]";
    }
    return text + "]";
}

std::string node_name(std::size_t i) { return "n" + std::to_string(i); }

std::string make_model(FuzzedDataProvider& bytes, Input& input, std::size_t& node_count,
                       std::vector<bool>& boundary) {
    std::ostringstream model;
    input.mischief = bytes.ConsumeIntegralInRange(0, 7) == 0;
    extreme = bytes.ConsumeIntegralInRange(0, 2) == 0;
    input.extreme = extreme;
    hottest = 0.0;
    node_count = bytes.ConsumeIntegralInRange<std::size_t>(1, 6);
    boundary.assign(node_count, false);

    std::ostringstream nodes;
    for (std::size_t i = 0; i < node_count; ++i) {
        boundary[i] = bytes.ConsumeIntegralInRange(0, 3) == 0;
        nodes << "[[node]]\nname = \"" << node_name(i) << "\"\n";
        std::string period_line;
        if (boundary[i]) {
            nodes << "boundary = true\n";
            if (bytes.ConsumeBool()) {
                nodes << "temperature = "
                      << table(bytes, [&] { return temperature(bytes); }, period_line) << "\n"
                      << period_line;
            } else {
                const double t = temperature(bytes);
                nodes << "temperature = " << number(t) << "\n";
            }
            if (bytes.ConsumeBool()) nodes << "capacitance = " << number(magnitude(bytes)) << "\n";
        } else {
            // Now and then what the reader refuses: it must refuse it, and quickly.
            const int kind = bytes.ConsumeIntegralInRange(0, 15);
            const double c = kind < 3 ? 0.0 : kind == 3 && input.mischief ? -magnitude(bytes) : magnitude(bytes);
            input.arithmetic |= c == 0.0;
            const double t = temperature(bytes);
            // Some of the nodes that hold heat hold it by a table over temperature.
            const bool over_temperature = kind == 15 && bytes.ConsumeBool();
            input.stiff |= over_temperature;  // its values may be as small or as large as any
            double least = c > 0.0 ? c : INFINITY;
            const std::string capacitance =
                over_temperature ? temperature_table(bytes, input.mischief, &least) : number(c);
            input.least_capacitance = std::min(input.least_capacitance, least);
            nodes << "capacitance = " << capacitance << "\ntemperature = " << number(t) << "\n";
        }
    }

    const auto pair = [&] {
        const std::size_t a = bytes.ConsumeIntegralInRange<std::size_t>(0, node_count - 1);
        std::size_t b = bytes.ConsumeIntegralInRange<std::size_t>(0, node_count - 1);
        if (b == a && node_count > 1 && !(input.mischief && bytes.ConsumeBool())) b = (a + 1) % node_count;
        return "between = [\"" + node_name(a) + "\", \"" + node_name(b) + "\"]\n";
    };
    std::ostringstream couplings;
    const int most = node_count > 1 ? 1 : 0;  // couplings of a single node are refused
    for (int i = bytes.ConsumeIntegralInRange(0, 6 * most); i > 0; --i) {
        const double g = magnitude(bytes);
        input.stiff |= g >= 1e3;
        input.tied |= g >= 1e6;
        const bool over_temperature = g < 1e-3 && bytes.ConsumeBool();
        // Some follow a table over time, a switch or a hinge: its corners end steps.
        const bool over_time = !over_temperature && g < 1e-2 && bytes.ConsumeBool();
        input.stiff |= over_temperature;
        std::string period_line;
        double largest = 0.0;
        const auto conductance = [&] {
            const double v = magnitude(bytes);
            largest = std::max(largest, v);
            return input.mischief && bytes.ConsumeIntegralInRange(0, 7) == 0 ? -v : v;
        };
        couplings << "[[conductor]]\n" << pair() << "conductance = "
                  << (over_temperature ? temperature_table(bytes, input.mischief)
                      : over_time      ? table(bytes, conductance, period_line)
                                       : number(input.mischief && bytes.ConsumeBool() ? -g : g))
                  << "\n";
        if (over_time) couplings << "over = \"time\"\n" << period_line;
        input.stiff |= largest >= 1e3;
        input.tied |= largest >= 1e6;
    }
    for (int i = bytes.ConsumeIntegralInRange(0, 3 * most); i > 0; --i) {
        static constexpr double emissivities[] = {1.0, 0.85, 0.5, 1e-3, 1.0, 0.85, 0.5, 1e-3, 0.0, 1.5};
        input.radiation = input.stiff = true;
        const std::string between = pair();
        const double area = magnitude(bytes);
        const double emissivity =
            emissivities[bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(emissivities) - (input.mischief ? 1 : 3))];
        input.tied |= 4.0 * 5.670374419e-8 * area * emissivity * hottest * hottest * hottest >= 1e6;
        couplings << "[[radiation]]\n" << between << "area = " << number(area) << "\nemissivity = " << number(emissivity)
                  << "\n";
        if (bytes.ConsumeBool()) couplings << "view_factor = " << number(bytes.ConsumeProbability<double>()) << "\n";
    }
    for (int i = bytes.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        std::size_t n = bytes.ConsumeIntegralInRange<std::size_t>(0, node_count - 1);
        for (std::size_t tries = 0; boundary[n] && tries < node_count && !(input.mischief && bytes.ConsumeBool()); ++tries)
            n = (n + 1) % node_count;
        double largest = 0.0;
        const auto power = [&] {
            const double p = (bytes.ConsumeBool() ? -1.0 : 1.0) * magnitude(bytes);
            largest = std::max(largest, std::fabs(p));
            return p;
        };
        couplings << "[[load]]\nnode = \"" << node_name(n) << "\"\n";
        std::string period_line;
        if (bytes.ConsumeBool())
            couplings << "power = " << table(bytes, power, period_line) << "\n" << period_line;
        else
            couplings << "power = " << number(power()) << "\n";
        input.loads_bound += largest;
    }

    // Few enough output steps that a healthy run takes well under its budget.
    const double step = magnitude(bytes);
    double end_time;
    if (bytes.ConsumeBool()) {
        end_time = magnitude(bytes);
        if (end_time / step > 2000.0 && (end_time / step <= 1e9 || !input.mischief)) end_time = 2000.0 * step;
    } else {
        end_time = step * bytes.ConsumeIntegralInRange(1, 300) * (bytes.ConsumeBool() ? 1.0 : 1.0 + bytes.ConsumeProbability<double>());
    }
    input.end_time = end_time;
    input.hottest_given = hottest;
    model << "[run]\nend_time = " << number(end_time) << "\noutput_step = " << number(step) << "\n";
    if (bytes.ConsumeBool()) {
        static constexpr double tolerances[] = {1e-9, 1e-6, 1e-3, 0.1, 10, 0, -1};
        const double tolerance = tolerances[bytes.ConsumeIntegralInRange<std::size_t>(
            0, std::size(tolerances) - (input.mischief ? 1 : 3))];
        input.tight = tolerance < 1e-6;
        model << "tolerance = " << number(tolerance) << "\n";
    }
    std::string loads;
    for (std::size_t i = 0; i < node_count; ++i)
        if (bytes.ConsumeBool()) loads += (loads.empty() ? "\"" : ", \"") + node_name(i) + "\"";
    model << "csv_loads = [" << loads << "]\n\n" << nodes.str() << couplings.str();
    return model.str();
}

void make_orders(FuzzedDataProvider& bytes, Input& input, std::size_t node_count) {
    for (int i = bytes.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        Order order{};
        order.call = bytes.ConsumeIntegralInRange<long>(0, 12);
        order.routine = bytes.ConsumeBool() ? 1 : 2;
        order.action = static_cast<HostileAction>(bytes.ConsumeIntegralInRange(0, hostile_action_count - 1));
        order.node = bytes.ConsumeIntegralInRange<long>(0, static_cast<long>(node_count) - 1);
        switch (order.action) {
        case HostileAction::load:
        case HostileAction::temperature: order.value = written_value(bytes); break;
        case HostileAction::sleep: order.value = bytes.ConsumeIntegralInRange(0, 200); break;
        default: order.value = bytes.ConsumeIntegralInRange(0, 3); break;
        }
        input.orders.push_back(order);
    }
    // A module that never returns ends only by the call timeout: without one, the run is
    // rightly endless.
    if (ordered(input, {HostileAction::hang}) && !(input.call_timeout && *input.call_timeout <= 1.0))
        input.call_timeout = 0.25;
}

void make_command_line(FuzzedDataProvider& bytes, Input& input) {
    // What is not a regular file, and the names of inputs, only with mischief.
    static constexpr Source sources[] = {Source::model_file, Source::dev_zero, Source::fifo, Source::folder,
                                         Source::missing};
    const auto source = [&] {
        return input.mischief ? sources[bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(sources) - 1)]
                              : Source::model_file;
    };
    input.module = source();
    static constexpr const char* csv_names[] = {"out.csv", "model.toml", "./model.toml", "ref.csv", "module-link"};
    if (input.mischief) input.csv = csv_names[bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(csv_names) - 1)];
    input.quiet = bytes.ConsumeIntegralInRange(0, 7) == 0;

    if (bytes.ConsumeBool()) {
        input.compare = source();
        input.compare_name = "ref.csv";
        if (bytes.ConsumeIntegralInRange(0, 5) == 0) {
            input.compare_name = "ref\x1b[2J\x07\xc2\x9b.csv";
        }
        if (bytes.ConsumeBool()) {
            static constexpr double tolerances[] = {0.0, 1e-6, 0.5, 1e300};
            input.arguments.push_back("--tolerance=" + number(tolerances[bytes.ConsumeIntegralInRange(0, 3)]));
        }
    }
    if (bytes.ConsumeIntegralInRange(0, 3) == 0) {
        static constexpr double timeouts[] = {0.05, 0.25, 1.0, 30.0, 1e10, 1e300, 0.0};
        input.call_timeout = timeouts[bytes.ConsumeIntegralInRange<std::size_t>(
            0, std::size(timeouts) - (input.mischief ? 1 : 2))];
    }
    if (input.mischief && bytes.ConsumeBool()) input.arguments.push_back("--stop-time=" + number(magnitude(bytes)));
    if (input.mischief && bytes.ConsumeBool())
        input.arguments.push_back("--output-interval=" + number(magnitude(bytes)));
}

std::string reference_text(FuzzedDataProvider& bytes, const std::string& header) {
    std::string text = header;
    switch (bytes.ConsumeIntegralInRange(0, 5)) {
    case 0: text = "\xef\xbb\xbf" + header; break;
    case 1: text = "time,T(\x1b]0;x\x07)\n"; break;
    default: break;
    }
    // One row: no run of at least two output times can match it.
    return text + "0," + number(temperature(bytes)) + "\n";
}

// ---- running zelhost ------------------------------------------------------------------

const std::string zelhost_path = fuzz::program("ZELOPEN_FUZZ_ZELHOST", ZELOPEN_FUZZ_ZELHOST);
const std::string module_path = fuzz::program("ZELOPEN_FUZZ_MODULE", ZELOPEN_FUZZ_MODULE);

using fuzz::read_file;
using fuzz::sanitizer_status;
using fuzz::write_file;
using Outcome = fuzz::ChildOutcome;

// The hostile module reads its orders from the environment.
std::vector<std::string> child_environment(const Input& input) {
    std::string orders;
    for (const Order& o : input.orders)
        orders += std::to_string(o.call) + " " + std::to_string(o.routine) + " " +
                  hostile_action_names[static_cast<int>(o.action)] + " " + std::to_string(o.node) + " " +
                  hex(o.value) + "\n";
    return fuzz::child_environment({"ZELOPEN_FUZZ_ORDERS=" + orders});
}

// ---- the invariants ---------------------------------------------------------------------

struct Csv {
    std::string header;
    std::vector<std::vector<std::string>> rows;
    bool last_line_cut = false;
};

Csv split_csv(const std::string& text) {
    Csv csv;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            csv.last_line_cut = true;
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            csv.header = line;
            first = false;
            continue;
        }
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        csv.rows.push_back(fields);
    }
    return csv;
}

std::optional<double> parse_number(const std::string& field) {
    if (field.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size()) return std::nullopt;
    return value;
}

bool nonfinite_text(const std::string& field) {
    std::string lower = field;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// A control character (C0 but line ends, DEL, or C1 in UTF-8), or nothing.
std::optional<std::size_t> control_character(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f) return i;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return i;
    }
    return std::nullopt;
}

// The energy balance's residual line: "residual R J (S of the largest term)".
struct Residual {
    double joules = 0.0;
    double share = 0.0;
};

std::optional<Residual> residual_of(const std::string& report) {
    const std::size_t line = report.find("  residual ");
    if (line == std::string::npos) return std::nullopt;
    Residual residual;
    const std::size_t value = report.find_first_not_of(' ', line + 11), unit = report.find(" J", line);
    if (value == std::string::npos || unit == std::string::npos) return std::nullopt;
    const std::optional<double> joules = parse_number(report.substr(value, unit - value));
    if (!joules) return std::nullopt;
    residual.joules = *joules;
    const std::size_t open = report.find('(', line), close = report.find(" of the largest term", line);
    if (open != std::string::npos && close != std::string::npos && open < close)
        residual.share = parse_number(report.substr(open + 1, close - open - 1)).value_or(INFINITY);
    return residual;
}

// What the balance may leave besides its share of the largest term: rounding, a few units
// in the last place of each node's temperature in kelvin times its capacitance; what
// Newton's iteration leaves, a tenth of the tolerance in each node's temperature at each
// step, over ten steps for each output step (jumps of tables and loads take a few more),
// and for the whole run through the slopes of an arithmetic node's couplings and of the
// couplings from any node to a boundary (a stage's equation carries those times the step);
// and a nanojoule, below which the terms are rounding noise.
double tolerated_energy(const zelhost::Model& model) {
    double energy = 1e-9;
    double hottest = 0.0;  // K
    for (const zelhost::Node& node : model.nodes) {
        hottest = std::max(hottest, 273.15 + std::fabs(node.initial_temperature));
        if (node.boundary)
            for (double t : node.boundary_temperature.values) hottest = std::max(hottest, 273.15 + std::fabs(t));
    }
    // W/K, of the couplings at each node, and of those to a boundary
    std::vector<double> slope(model.nodes.size(), 0.0), to_boundary(model.nodes.size(), 0.0);
    const auto add = [&](std::size_t a, std::size_t b, double g) {
        slope[a] += g, slope[b] += g;
        if (model.nodes[b].boundary) to_boundary[a] += g;
        if (model.nodes[a].boundary) to_boundary[b] += g;
    };
    for (const zelhost::LinearConductor& c : model.conductors) {
        double g = c.conductance;
        for (double v : c.conductance_table.values()) g = std::max(g, v);
        if (c.conductance_over_time)
            for (double v : c.conductance_over_time->values) g = std::max(g, v);
        add(c.a, c.b, g);
    }
    for (const zelhost::RadiativeConductor& r : model.radiation)
        add(r.a, r.b, 4.0 * r.conductance() * hottest * hottest * hottest);
    const double newton = 0.1 * model.run.tolerance;
    const double steps = 10.0 * static_cast<double>(1 + zelhost::output_step_count(model.run));
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const zelhost::Node& node = model.nodes[i];
        if (node.boundary) continue;
        double capacitance = node.capacitance;  // a table's largest value
        for (double c : node.capacitance_table.values()) capacitance = std::max(capacitance, c);
        energy += capacitance * (1e-13 * (273.15 + std::fabs(node.initial_temperature)) + steps * newton);
        energy += (node.arithmetic() ? slope[i] : to_boundary[i]) * newton * model.run.end_time;
    }
    return energy;
}

// The share of the largest term the balance may leave: the solver's equations hold to a
// tenth of its tolerance in each node, but summed over the nodes the flows between them
// cancel, and what is left, where couplings to boundaries, capacitance tables and
// arithmetic nodes bend over Newton's last correction, makes some 1e-8 to 1e-7 at the
// default of 1e-3 K, and in proportion to a looser one.
double tolerated_share(const zelhost::Model& model) { return 1e-6 * std::max(1.0, model.run.tolerance / 1e-3); }

struct Checker {
    const Input& input;
    const std::vector<std::string>& command;
    const Outcome& outcome;

    void require(bool holds, Invariant invariant, const std::string& what) const {
        if (holds) return;
        const char* strict = std::getenv("ZELOPEN_FUZZ_STRICT");
        const std::string ignored = strict != nullptr ? strict : "";
        if (ignored != "all")
            for (const PendingMend& mend : pending_mends)
                if (ignored != mend.id &&
                    std::find(mend.breaks.begin(), mend.breaks.end(), invariant) != mend.breaks.end() &&
                    mend.reaches(input)) {
                    ++excused[invariant];
                    if (std::getenv("ZELOPEN_FUZZ_TRACE") != nullptr)
                        std::fprintf(stderr, "whole_run: '%s' broken, excused as %s: %s\n", invariant_names[invariant],
                                     mend.id, what.c_str());
                    return;
                }
        std::string orders;
        for (const Order& o : input.orders)
            orders += "  call " + std::to_string(o.call) + (o.routine == 1 ? " USER1 " : " USERF ") +
                      hostile_action_names[static_cast<int>(o.action)] + " node " + std::to_string(o.node) +
                      " value " + number(o.value) + "\n";
        std::string line;
        for (const std::string& a : command) line += " '" + a + "'";
        std::fprintf(stderr,
                     "whole_run: invariant '%s' broken: %s\n--- model\n%s--- command (in the work folder)\n%s\n"
                     "--- orders\n%s--- status %d, signal %d, %.3f s%s\n--- standard output\n%.4000s\n"
                     "--- standard error\n%.4000s\n",
                     invariant_names[invariant], what.c_str(), input.model_text.c_str(), line.c_str(),
                     orders.c_str(), outcome.status, outcome.signal, outcome.seconds,
                     outcome.overran ? " (killed)" : "", outcome.out.c_str(), outcome.err.c_str());
        std::abort();
    }
};

// The load the module left on each node at call k, as a REAL, where it wrote one then.
std::optional<float> load_written(const Input& input, std::int64_t k, std::size_t node) {
    std::optional<float> value;
    for (int routine : {1, 2})
        for (const Order& o : input.orders)
            if (o.call == k && o.routine == routine && o.action == HostileAction::load &&
                static_cast<std::size_t>(o.node) == node)
                value = hostile_real(o.value);
    return value;
}

bool harmless(const Input& input) {
    for (const Order& o : input.orders) {
        if (o.action == HostileAction::sleep || o.action == HostileAction::chdir) continue;
        if (o.action == HostileAction::load && std::fabs(o.value) <= 1e3) continue;
        return false;
    }
    return input.module == Source::model_file && !input.extreme && !input.tight;
}

void check_csv(const Checker& check, const zelhost::Model& model, const std::string& text) {
    const Input& input = check.input;
    const bool done = check.outcome.status == 0 && !check.outcome.overran;
    const Csv csv = split_csv(text);
    const std::string header = zelhost::csv_header(model);
    const std::int64_t last = zelhost::output_step_count(model.run);
    const std::size_t columns = 1 + model.run.csv_temperatures.size() + model.run.csv_loads.size();

    check.require(!done || text.size() >= header.size(), Invariant::complete, "status 0 and no CSV header");
    if (text.empty()) return;
    check.require(csv.header + "\n" == header, Invariant::header, "the header is not the model's: " + csv.header);
    check.require(!done || !csv.last_line_cut, Invariant::complete, "status 0 and the last line is cut");
    std::optional<double> previous;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        const auto& row = csv.rows[r];
        const bool cut = csv.last_line_cut && r + 1 == csv.rows.size();
        const std::string where = "row " + std::to_string(r + 1);
        if (cut) break;
        check.require(row.size() == columns, Invariant::header, where + " has " + std::to_string(row.size()) +
                                                                    " fields, the header " + std::to_string(columns));
        for (const std::string& field : row) {
            check.require(!done || !nonfinite_text(field), Invariant::finite, where + " holds " + field);
            check.require(parse_number(field).has_value() || nonfinite_text(field), Invariant::header,
                          where + " holds '" + field + "', not a number");
        }
        const std::optional<double> time = parse_number(row[0]);
        if (!time) continue;
        check.require(!previous || *time > *previous, Invariant::times,
                      where + ": time " + row[0] + " after " + number(*previous));
        previous = time;
        const std::int64_t k = static_cast<std::int64_t>(r);
        if (k <= last) {
            const double expected = zelhost::output_time(model.run, k);
            check.require(std::fabs(*time - expected) <= 5e-7 + 1e-6 * std::fabs(expected), Invariant::times,
                          where + ": time " + row[0] + ", the output time is " + number(expected));
        }
        for (std::size_t l = 0; l < model.run.csv_loads.size() && row.size() == columns; ++l) {
            const std::optional<float> left = load_written(input, k, model.run.csv_loads[l]);
            const std::string& cell = row[1 + model.run.csv_temperatures.size() + l];
            if (!left || !std::isfinite(*left) || !parse_number(cell)) continue;
            // A load is a float: its text must read back as that float, subnormal ones included.
            check.require(std::strtof(cell.c_str(), nullptr) == *left, Invariant::loads,
                          where + ": the module left " + number(*left) + " W, the CSV shows " +
                              row[1 + model.run.csv_temperatures.size() + l]);
        }
    }
    check.require(!done || static_cast<std::int64_t>(csv.rows.size()) == last + 1, Invariant::complete,
                  "status 0 and " + std::to_string(csv.rows.size()) + " rows of " + std::to_string(last + 1));
}

void check(const Checker& check, const std::optional<zelhost::Model>& model, const fs::path& work,
           const std::string& model_text, const std::string& reference, const struct stat& module_before,
           const std::string& module_path) {
    const Input& input = check.input;
    const Outcome& outcome = check.outcome;
    const bool done = outcome.status == 0 && !outcome.overran;

    check.require(!outcome.overran, Invariant::bound, "the run outlasted its budget");
    check.require(outcome.status != sanitizer_status && outcome.err.find("Sanitizer") == std::string::npos &&
                      outcome.err.find("runtime error:") == std::string::npos,
                  Invariant::sanitizer, "a sanitizer report");
    check.require(outcome.signal == 0 || outcome.overran, Invariant::signal,
                  "zelhost ended by signal " + std::to_string(outcome.signal));
    const auto control = control_character(outcome.out + outcome.err);
    check.require(!control, Invariant::printable, "a raw control character in what zelhost printed");

    check.require(read_file(work / "model.toml") == model_text, Invariant::inputs, "the model was overwritten");
    if (input.compare)
        check.require(read_file(work / input.compare_name) == reference || input.compare != Source::model_file,
                      Invariant::inputs, "the reference was overwritten");
    struct stat module_after {};
    stat(module_path.c_str(), &module_after);
    check.require(module_after.st_size == module_before.st_size &&
                      module_after.st_mtim.tv_nsec == module_before.st_mtim.tv_nsec &&
                      module_after.st_mtim.tv_sec == module_before.st_mtim.tv_sec,
                  Invariant::inputs, "the module was overwritten");

    check.require(!done || model.has_value(), Invariant::complete, "status 0 for a model the reader refuses");
    if (!model) return;
    const bool csv_is_input = input.csv != "out.csv" && (input.csv != "ref.csv" || input.compare_name == "ref.csv");
    if (!csv_is_input) check_csv(check, *model, read_file(work / input.csv));
    else check.require(!done, Invariant::inputs, "status 0 with an input as the CSV");

    if (done && input.compare)
        check.require(read_file(work / input.csv) == reference, Invariant::compare,
                      "said to match a reference it differs from");

    const std::size_t timeout = outcome.err.find("did not return within");
    if (timeout != std::string::npos) {
        double slept = 0.0;
        for (const Order& o : input.orders)
            if (o.action == HostileAction::sleep) slept = std::max(slept, o.value / 1e3);
        const bool hung = ordered(input, {HostileAction::hang});
        // A timeout shorter than a busy machine may stall a process is not judged.
        const bool judged = input.call_timeout && *input.call_timeout >= 0.2;
        check.require(!judged || hung || slept >= *input.call_timeout * 0.5, Invariant::cause,
                      "a timeout reported for calls that took at most " + number(slept) + " s");
    }

    const bool module_moved_temperatures = ordered(input, {HostileAction::temperature});
    // A rounding mode, traps or flushed subnormals the module sets stay its own: zelhost's
    // balance must close whatever they are. A forked process's lines may mix with its parent's.
    const bool forked = ordered(input, {HostileAction::fork});
    if (done && !input.quiet && !module_moved_temperatures && !forked) {
        const std::optional<Residual> residual = residual_of(outcome.out);
        const bool available = outcome.out.find("energy balance: not available") == std::string::npos &&
                               outcome.out.find("not available") == std::string::npos;
        if (available) {
            check.require(residual.has_value(), Invariant::balance, "no energy balance in the report");
            check.require(!residual || residual->share <= tolerated_share(*model) ||
                              std::fabs(residual->joules) <= tolerated_energy(*model),
                          Invariant::balance,
                          "the energy balance leaves " + number(residual ? residual->share : 0.0) +
                              " of its largest term");
        }
    }

    if (!done && harmless(input) && outcome.err.find("cannot meet the tolerance") != std::string::npos)
        check.require(false, Invariant::valid_runs, "a valid model under a harmless module failed to step");
}

// ---- one input --------------------------------------------------------------------------

// The steps the output times and the tables' corners force on a run.
double steps_forced(const zelhost::Model& model) {
    double steps = static_cast<double>(zelhost::output_step_count(model.run));
    for (const zelhost::Node& node : model.nodes)
        if (node.boundary) steps += zelhost::steps_forced_by(node.boundary_temperature, model.run.end_time);
    for (const zelhost::HeatLoad& load : model.loads) steps += zelhost::steps_forced_by(load.power, model.run.end_time);
    return steps;
}

const fs::path& work_folder() {
    static const fs::path folder = fuzz::work_folder_named("whole-run");
    return folder;
}

void outcome_feature(const Outcome& outcome, bool complete) {
    // The last line zelhost said, its numbers dropped, with how it ended.
    std::size_t end = outcome.err.find_last_not_of('\n');
    std::size_t start = end == std::string::npos ? 0 : outcome.err.rfind('\n', end);
    std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(outcome.status * 131 + outcome.signal * 7 + complete);
    for (std::size_t i = start == std::string::npos ? 0 : start; end != std::string::npos && i <= end; ++i) {
        const char c = outcome.err[i];
        if (c >= '0' && c <= '9') continue;
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    ++outcome_counters[hash % sizeof outcome_counters];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::adopt_orphans();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider bytes(data, size);
    Input input;
    std::size_t node_count = 0;
    std::vector<bool> boundary;
    input.model_text = make_model(bytes, input, node_count, boundary);
    make_command_line(bytes, input);
    make_orders(bytes, input, node_count);

    if (std::getenv("ZELOPEN_FUZZ_DESCRIBE") != nullptr) {
        // What an input makes, without running it: for choosing seeds.
        std::string actions;
        for (const Order& o : input.orders) actions += std::string(" ") + hostile_action_names[static_cast<int>(o.action)];
        const zelhost::ReadResult described = zelhost::parse_model(input.model_text, "model.toml");
        const bool valid = described.ok();
        if (!valid) std::fprintf(stderr, "whole_run refusal: %s\n", described.error.message.c_str());
        std::fprintf(stderr, "whole_run input: %s model, module %d, csv %s, compare %d, orders%s\n",
                     valid ? "valid" : "refused", static_cast<int>(input.module), input.csv.c_str(),
                     input.compare ? static_cast<int>(*input.compare) : -1, actions.c_str());
        return 0;
    }

    const fs::path& work = work_folder();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work / hostile_decoy_folder);
    write_file(work / "model.toml", input.model_text);
    mkfifo((work / "fifo").c_str(), 0600);
    fs::create_directory_symlink(work, work / "folder", ignored);
    fs::create_symlink(module_path, work / "module-link", ignored);

    zelhost::ReadResult read = zelhost::parse_model(input.model_text, "model.toml");
    std::optional<zelhost::Model> model;
    if (read.ok()) model = std::move(*read.model);

    std::string reference;
    if (input.compare) {
        reference = reference_text(bytes, model ? zelhost::csv_header(*model) : "time\n");
        write_file(work / input.compare_name, reference);
        write_file(work / hostile_decoy_folder / "out.csv", reference);
    }

    const auto path_of = [&](Source source, const std::string& file) -> std::string {
        switch (source) {
        case Source::model_file: return file;
        case Source::dev_zero: return "/dev/zero";
        case Source::fifo: return "fifo";
        case Source::folder: return "folder";
        case Source::missing: return "missing";
        }
        return file;
    };
    std::vector<std::string> command = {zelhost_path, "--module",
                                        path_of(input.module, module_path), "--csv", input.csv};
    if (input.quiet) command.push_back("--quiet");
    if (input.compare) {
        command.push_back("--compare");
        command.push_back(path_of(*input.compare, input.compare_name));
    }
    if (input.call_timeout) command.push_back("--call-timeout=" + number(*input.call_timeout));
    for (const std::string& a : input.arguments) command.push_back(a);
    command.push_back("model.toml");

    // The command line's overrides apply as zelhost applies them.
    for (const std::string& a : input.arguments) {
        if (!model) break;
        const auto value = [&](const char* option) -> std::optional<double> {
            const std::string prefix = std::string(option) + "=";
            if (a.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
            return std::strtod(a.c_str() + prefix.size(), nullptr);
        };
        if (auto t = value("--stop-time")) model->run.end_time = *t;
        if (auto t = value("--output-interval")) model->run.output_step = *t;
    }
    if (model && zelhost::run_problem(*model)) model.reset();
    // The model format lets tables force up to 10^9 steps: a run that long is within its
    // bound, but not within this budget, so it is not run.
    if (model && steps_forced(*model) > 3e4) return 0;

    double budget = 7.0;
    for (const Order& o : input.orders)
        if (o.action == HostileAction::sleep) budget += o.value / 1e3;
    if (input.call_timeout && *input.call_timeout <= 1.0) budget += *input.call_timeout;

    struct stat module_before {};
    stat(module_path.c_str(), &module_before);
    // Processor time bounds the work whatever the machine's load; wall time bounds a wait;
    // and memory is bounded too, as a read without end would take all of it.
    const Outcome outcome = fuzz::run_child(work, command, child_environment(input), {budget, 3.0, 1024.0 * 1024 * 1024, {}});
    if (std::getenv("ZELOPEN_FUZZ_TRACE") != nullptr)
        std::fprintf(stderr, "whole_run: status %d signal %d in %.3f s%s: %s\n", outcome.status, outcome.signal,
                     outcome.seconds, outcome.overran ? ", killed" : "",
                     outcome.err.substr(0, outcome.err.find('\n')).c_str());
    const Checker checker{input, command, outcome};
    bool complete = false;
    check(checker, model, work, input.model_text, reference, module_before, module_path);
    complete = outcome.status == 0;
    outcome_feature(outcome, complete);
    return 0;
}
