// The verification layer of zelhost, whole: the fuzzer's bytes make a small model (a few
// nodes and a boundary, couplings in the model and in a CSV table, capacitance over
// temperature, a boundary's table in time, the library's heater control as a generic
// entity), requirements of every kind and window (before, inside, straddling and after
// the run), overrides (now and then one value under two names), and small sweeps (a list,
// a grid, a sample; -j1 and -j2; an interruption, an input changed, a resume). zelhost and
// the zelopen module of this build run them as child processes, and what they leave must
// keep these invariants:
//
//   sanitizer    zelhost draws no sanitizer report and ends by exiting
//   recomputed   every verdict, worst value and its time in --result equals one
//                recomputed here from the --steps record of every step and call
//   output_step  another output interval (the calls as they were) changes no verdict, no
//                control figure, and no worst temperature beyond the tolerance
//   one_name     one value under two names, in --set or across a sweep's dimensions, is
//                refused (status 2, or 1 for a sweep) and nothing is written
//   refused      an output aimed at an input (the model, a table) is refused (status 1)
//   inputs       no input file changes (hashed before and after every process)
//   jobs         a sweep at -j2 gives the summary of one at -j1 (but for the times)
//   resume       a sweep interrupted, or rerun after an input changed, gives the summary
//                of a fresh one
//   summary      a sweep's row of a case equals the single run of that case
//
// A violation aborts, so that libFuzzer keeps the input, after printing the files and
// what zelhost said.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using fuzz::ChildOutcome;

// The programs under test, looked up once when the fuzzer loads, before any input runs.
const std::string zelhost_path = fuzz::program("ZELOPEN_FUZZ_ZELHOST", ZELOPEN_FUZZ_ZELHOST);
const std::string module_path = fuzz::program("ZELOPEN_FUZZ_MODULE", ZELOPEN_FUZZ_MODULE);

// One list feeds both the enum and the names, so invariant_names[i] always names Invariant i, as
// fail and the tally rely on.
#define INVARIANTS(X) \
    X(sanitizer) X(recomputed) X(output_step) X(one_name) X(refused) X(inputs) X(jobs) X(resume) X(summary)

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

// to_chars writes the shortest text that reads back as the same double, so the model's numbers and
// the recomputation's agree bit for bit.
std::string number(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// ---- the input from the bytes -------------------------------------------------------

struct Requirement {
    std::string name;
    // make_model draws 0 to 3 and casts it, so the order of these four kinds matters.
    enum Kind { node, group, group_mean, control } kind = node;
    std::vector<std::size_t> nodes;  // positions from 0 in the model's order (a control: its heaters)
    // Only limits that are set are written to the model and used by recompute.
    std::optional<double> min, max;
    std::optional<double> max_duty, max_mean_power;
    std::optional<long> max_switchings;
    // A from of 0 is not written to the model; a missing to counts as infinity in recompute.
    double from = 0.0;
    std::optional<double> to;
};

struct Input {
    // Becomes "couplings.toml" when the outputs are aimed at the default CSV.
    std::string model_name = "model.toml";
    std::string model_text, table_text, node_table_text;
    // Indexes the step record's temperature and load columns, and group and requirement positions.
    std::vector<std::string> node_names;  // in the model's order: [[node]] entries, then the node table's
    std::vector<Requirement> requirements;
    double end_time = 0.0, output_step = 0.0, other_output_step = 0.0, call_interval = 0.0;
    // Kept at 1e-3 when make_model writes no tolerance line; check_same_verdicts allows this plus
    // 1e-3 between worst temperatures.
    double tolerance = 1e-3;
    std::vector<std::string> sets;  // --set KEY=VALUE
    bool two_names = false;         // sets holds one value under two names
    std::string outputs_onto;       // an input the outputs are aimed at, or none
    // The sweep, if this input is one.
    std::string sweep_text;
    bool sweep_two_names = false, interrupt = false, change = false;
    double interrupt_after = 0.0;
    // Taken modulo the number of summary rows to choose the case that is run alone.
    std::size_t single_case = 0;
    bool steep = false;  // a capacitance table with a phase change's peak
};

// Every caller passes at least two values, so size() - 1 never wraps.
double pick(FuzzedDataProvider& bytes, std::initializer_list<double> values) {
    const std::size_t i = bytes.ConsumeIntegralInRange<std::size_t>(0, values.size() - 1);
    return *(values.begin() + i);
}

// A temperature in degC, around where the heater control works.
double temperature(FuzzedDataProvider& bytes) {
    // Half from fixed values that land on the heater control's bands, half from -40 to 60 rounded
    // to 0.01.
    if (bytes.ConsumeBool()) return pick(bytes, {0, 10, 15, 20, -20, 40});
    return std::round(bytes.ConsumeFloatingPointInRange<double>(-40.0, 60.0) * 100.0) / 100.0;
}

// Sets r.from and r.to in the requirement as well as returning the model lines, so recompute sees
// exactly the window zelhost reads.
std::string window(FuzzedDataProvider& bytes, const Input& in, Requirement& r) {
    // Before the run's end, inside it, straddling its end, and after it.
    const auto at = [&] {
        // 0.5 * end + 0.37 falls off the step grid; the last candidate with end 20.5 and call
        // interval 10 gives 20 + 5 = 25, past the end.
        return pick(bytes, {0.0, 0.25 * in.end_time, 0.5 * in.end_time + 0.37, in.end_time, in.end_time * 1.5,
                            std::floor(in.end_time / in.call_interval) * in.call_interval + 0.5 * in.call_interval});
    };
    std::string text;
    if (bytes.ConsumeBool()) r.from = at();
    // The end is never before the start, so a window is never reversed.
    if (bytes.ConsumeBool()) r.to = std::max(r.from, at());
    if (r.from > 0.0) text += "from = " + number(r.from) + "\n";
    if (r.to) text += "to = " + number(*r.to) + "\n";
    return text;
}

void make_model(FuzzedDataProvider& bytes, Input& in) {
    std::ostringstream model, nodes;
    in.call_interval = pick(bytes, {1, 3, 7, 10});
    // A whole number of call intervals, sometimes plus half a second: interval 7, 4 intervals and
    // the half give 28.5.
    in.end_time = in.call_interval * bytes.ConsumeIntegralInRange(2, 30) + (bytes.ConsumeBool() ? 0.0 : 0.5);
    in.output_step = std::min(in.end_time, pick(bytes, {1, 5, 10, 600, 0.5, 7}));
    in.other_output_step = std::min(in.end_time, pick(bytes, {2, 10, 3.5, 600}));
    // Both steps can be capped to the end time, e.g. end 2 gives 2 and 2; tripling keeps the
    // second run's interval different.
    if (in.other_output_step == in.output_step) in.other_output_step = in.output_step * 3;
    model << "[run]\nend_time = " << number(in.end_time) << "\noutput_step = " << number(in.output_step)
          << "\ncall_interval = " << number(in.call_interval) << "\n";
    if (bytes.ConsumeBool()) {
        in.tolerance = pick(bytes, {1e-4, 1e-3, 1e-2});
        model << "tolerance = " << number(in.tolerance) << "\n";
    }

    const std::size_t count = bytes.ConsumeIntegralInRange<std::size_t>(1, 3);
    for (std::size_t i = 0; i < count; ++i) {
        in.node_names.push_back(std::string(1, static_cast<char>('a' + i)));
        nodes << "[[node]]\nname = \"" << in.node_names.back() << "\"\ntemperature = " << number(temperature(bytes))
              << "\ncapacitance = ";
        // Now and then a phase change: a steep capacitance over temperature.
        const bool phase_change = bytes.ConsumeIntegralInRange(0, 3) == 0;
        // Recorded for the pending mend's test, which only excuses a model with such a peak.
        in.steep |= phase_change;
        // A capacitance table over temperature whose peak sits at 10 degC between values of 100.
        if (phase_change)
            nodes << "[[9, 100], [10, " << number(pick(bytes, {1e3, 1e4, 1e5})) << "], [11, 100]]\n";
        else
            nodes << number(pick(bytes, {10, 100, 450, 1000, 1})) << "\n";
    }
    nodes << "[[node]]\nname = \"sink\"\nboundary = true\ntemperature = ";
    // The sink's temperature is either a two-point table in time, reaching the second value at
    // half the run, or constant.
    if (bytes.ConsumeBool())
        nodes << "[[0, " << number(temperature(bytes)) << "], [" << number(in.end_time / 2) << ", "
              << number(temperature(bytes)) << "]]\n";
    else
        nodes << number(temperature(bytes)) << "\n";
    in.node_names.push_back("sink");
    // The sink follows the ordinary nodes, so its index equals count.
    const std::size_t sink = in.node_names.size() - 1;
    // A node of the node table, after the model's own.
    if (bytes.ConsumeBool()) {
        // A fourth node from the node table, named t, with an empty boundary field.
        in.node_table_text = "name,capacitance,temperature,boundary\nt," + number(pick(bytes, {50, 200})) + "," +
                             number(temperature(bytes)) + ",\n";
        in.node_names.push_back("t");
    }

    std::ostringstream couplings;
    // Written unconditionally, so node a is coupled to the sink and the conductor.a-sink override
    // keys name something that exists.
    couplings << "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = "
              << number(pick(bytes, {0.5, 1, 2, 10})) << "\n";
    std::string table = "a,b,conductance\n";
    // Each node after a, except the sink, is coupled to an earlier one, so every node is joined to
    // the sink through a chain.
    for (std::size_t i = 1; i < in.node_names.size(); ++i) {
        if (i == sink) continue;
        const std::string line = in.node_names[i] + "," + in.node_names[bytes.ConsumeIntegralInRange<std::size_t>(0, i - 1)] +
                                 "," + number(pick(bytes, {0.1, 1, 5, 20}));
        table += line + "\n";
    }
    in.table_text = table;
    if (bytes.ConsumeBool())
        couplings << "[[radiation]]\nbetween = [\"a\", \"sink\"]\narea = 0.1\nemissivity = 0.8\n";
    // The load goes on an ordinary node only, never the sink or t, since a load on a boundary is
    // refused.
    if (bytes.ConsumeBool())
        couplings << "[[load]]\nnode = \"" << in.node_names[bytes.ConsumeIntegralInRange<std::size_t>(0, count - 1)]
                  << "\"\npower = " << number(pick(bytes, {5, -5, 20})) << "\n";

    // The heater control: heaters on some nodes, its sensors on others.
    std::vector<std::size_t> heaters = {0};
    if (count > 1 && bytes.ConsumeBool()) heaters.push_back(1);
    // One sensor among the ordinary nodes; it may also be a heater.
    const std::size_t sensor = bytes.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    std::string heater_list, group_list;
    for (std::size_t h : heaters) heater_list += (heater_list.empty() ? "\"" : ", \"") + in.node_names[h] + "\"";
    std::vector<std::size_t> group;
    for (std::size_t i = 0; i < in.node_names.size(); ++i)
        if (i != sink && (i == 0 || bytes.ConsumeBool())) group.push_back(i);
    // The repeated node enters group_mean's division twice, as recompute divides by the list's
    // size.
    if (bytes.ConsumeBool()) group.push_back(group.front());  // a repeated node counts twice
    for (std::size_t g : group) group_list += (group_list.empty() ? "\"" : ", \"") + in.node_names[g] + "\"";
    // The reals are upper band, lower band, power and ramp time; the band is 1 or 5 wide, and a
    // ramp of 0 is drawn twice as often as 30.
    const double lower = temperature(bytes);
    couplings << "[[group]]\nname = \"HTR\"\nnodes = [" << heater_list << "]\n[[group]]\nname = \"SENS\"\nnodes = [\""
              << in.node_names[sensor] << "\"]\n[[group]]\nname = \"G\"\nnodes = [" << group_list << "]\n"
              << "[[generic]]\nid = 101\ndescription = \"Time Variable Heater Control\"\nheater_group = \"HTR\"\n"
              << "sensor_group = \"SENS\"\nreals = [" << number(lower + pick(bytes, {1, 5})) << ", " << number(lower)
              << ", " << number(pick(bytes, {10, 50, 200})) << ", " << number(pick(bytes, {0, 0, 30})) << "]\n";

    std::ostringstream requirements;
    for (int i = bytes.ConsumeIntegralInRange(1, 4); i > 0; --i) {
        Requirement r;
        r.name = "r" + std::to_string(in.requirements.size() + 1);
        // Any of the four kinds, including a node requirement on the sink or t.
        r.kind = static_cast<Requirement::Kind>(bytes.ConsumeIntegralInRange(0, 3));
        requirements << "[[requirement]]\nname = \"" << r.name << "\"\n";
        switch (r.kind) {
        case Requirement::node: {
            const std::size_t n = bytes.ConsumeIntegralInRange<std::size_t>(0, in.node_names.size() - 1);
            r.nodes = {n};
            requirements << "node = \"" << in.node_names[n] << "\"\n";
            break;
        }
        case Requirement::group:
        case Requirement::group_mean:
            r.nodes = group;
            requirements << (r.kind == Requirement::group ? "group" : "group_mean") << " = \"G\"\n";
            break;
        case Requirement::control: {
            // The control's positions are its heaters; recompute sums their loads at each call.
            r.nodes = heaters;
            requirements << "control = 101\n";
            if (bytes.ConsumeBool()) r.max_duty = pick(bytes, {0.3, 0.6, 1});
            if (bytes.ConsumeBool()) r.max_mean_power = pick(bytes, {5, 20, 35});
            // && binds before ||, so switchings are forced when neither other limit is set and
            // added now and then otherwise; every control has a limit.
            if (!r.max_duty && !r.max_mean_power || bytes.ConsumeBool())
                r.max_switchings = bytes.ConsumeIntegralInRange(0, 6);
            if (r.max_duty) requirements << "max_duty = " << number(*r.max_duty) << "\n";
            if (r.max_mean_power) requirements << "max_mean_power = " << number(*r.max_mean_power) << "\n";
            if (r.max_switchings) requirements << "max_switchings = " << *r.max_switchings << "\n";
            break;
        }
        }
        if (r.kind != Requirement::control) {
            if (bytes.ConsumeBool()) r.min = temperature(bytes) - 5.0;
            // A max is forced when there is no min, and is at least min + 1: min 10 and a drawn
            // temperature of 0 give max(11, 5) = 11.
            if (!r.min || bytes.ConsumeBool()) r.max = std::max(r.min.value_or(-1e9) + 1.0, temperature(bytes) + 5.0);
            if (r.min) requirements << "min = " << number(*r.min) << "\n";
            if (r.max) requirements << "max = " << number(*r.max) << "\n";
        }
        requirements << window(bytes, in, r);
        in.requirements.push_back(r);
    }

    model << "\n[tables]\nconductor = \"couplings.csv\"\n";
    if (!in.node_table_text.empty()) model << "node = \"nodes.csv\"\n";
    // Sections in this order: run, tables, nodes, couplings and groups, requirements.
    model << "\n" << nodes.str() << couplings.str() << requirements.str();
    in.model_text = model.str();
}

// Overrides that reach other values than the requirements', so that the recomputation's
// limits stay the model's; and, now and then, one value under two names.
void make_sets(FuzzedDataProvider& bytes, Input& in) {
    // None of these keys touches a requirement's limit or window. Key 1 takes a conductance of 0.5
    // or 3, key 2 the value 30, the others a temperature.
    static const char* const plain[] = {"node.sink.temperature=", "conductor.a-sink.conductance=",
                                        "generic.101.reals.3=", "node.a.temperature="};
    for (int i = bytes.ConsumeIntegralInRange(0, 2); i > 0; --i) {
        const std::size_t k = bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(plain) - 1);
        const std::string key = plain[k];
        // A key already set is skipped, so the plain sets never give one value twice.
        const bool taken = std::any_of(in.sets.begin(), in.sets.end(),
                                       [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
        if (!taken) in.sets.push_back(key + number(k == 1 ? pick(bytes, {0.5, 3}) : k == 2 ? 30.0 : temperature(bytes)));
    }
    // One input in five replaces the plain sets with a pair naming one value twice; the order is
    // swapped half the time so both orders are tried.
    if (bytes.ConsumeIntegralInRange(0, 4) == 0) {
        static const char* const pairs[][2] = {
            {"node.sink.temperature=-20", "boundary.sink.temperature=-100"},
            {"conductor.a-sink.conductance=2", "conductor.sink-a.conductance=3"},
            {"conductor.1.conductance=2", "conductor.a-sink.conductance=3"},
            {"generic.101.reals.3=45", "generic.101.reals=[20, 10, 45, 0]"},
            {"node.a.capacitance=5", "node.a.capacitance=6"},
        };
        const auto& pair = pairs[bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(pairs) - 1)];
        in.sets.clear();
        in.sets.push_back(pair[0]);
        in.sets.push_back(pair[1]);
        if (bytes.ConsumeBool()) std::swap(in.sets[0], in.sets[1]);
        in.two_names = true;
    }
    // An output aimed at an input: the model's default CSV onto its own table, or a named one.
    if (bytes.ConsumeIntegralInRange(0, 5) == 0) {
        static const char* const targets[] = {"couplings.csv", "nodes.csv", "model.toml", "default"};
        in.outputs_onto = targets[bytes.ConsumeIntegralInRange<std::size_t>(0, std::size(targets) - 1)];
        // nodes.csv exists only when the node table was written, else the coupling table is the
        // target.
        if (in.outputs_onto == "nodes.csv" && in.node_table_text.empty()) in.outputs_onto = "couplings.csv";
        // With no --csv given for this target, single_run leaves zelhost to name the CSV after the
        // model, couplings.toml, so it falls on the coupling table.
        if (in.outputs_onto == "default") in.model_name = "couplings.toml";
    }
}

void make_sweep(FuzzedDataProvider& bytes, Input& in) {
    std::ostringstream sweep;
    // The sweep names the model file and the module by path.
    sweep << "model = \"" << in.model_name << "\"\nmodule = \"" << module_path << "\"\n";
    bool any = false;
    if (bytes.ConsumeBool()) {
        sweep << "[[case]]\nname = \"Cold\"\nset = { \"node.sink.temperature\" = " << number(temperature(bytes))
              << " }\n[[case]]\nname = \"warm\"\n";
        if (bytes.ConsumeBool()) sweep << "set = { \"generic.101.reals.3\" = " << number(pick(bytes, {5, 80})) << " }\n";
        any = true;
    }
    const bool grid = bytes.ConsumeBool();
    // A grid is written when chosen or when there are no cases, so every sweep has a dimension. A
    // grid over the boundary key beside a case setting node.sink.temperature names one value
    // twice.
    if (grid || !any) {
        in.sweep_two_names = any && bytes.ConsumeIntegralInRange(0, 3) == 0;
        sweep << "[grid]\n\"" << (in.sweep_two_names ? "boundary.sink.temperature" : "conductor.a-sink.conductance")
              << "\" = [" << number(pick(bytes, {0.5, 2})) << ", " << number(pick(bytes, {5, 0.1})) << "]\n";
    } else {
        // Two sampled cases, a reproducible seed, and a range for node a's starting temperature.
        sweep << "[sample]\ncount = 2\nseed = " << bytes.ConsumeIntegralInRange(1, 9)
              << "\nranges = { \"node.a.temperature\" = [-10, 40] }\n";
    }
    in.sweep_text = sweep.str();
    in.interrupt = bytes.ConsumeBool();
    // Seconds after the start at which the interrupted sweep is sent its signal.
    in.interrupt_after = bytes.ConsumeFloatingPointInRange<double>(0.0, 1.5);
    in.change = bytes.ConsumeBool();
    in.single_case = bytes.ConsumeIntegralInRange<std::size_t>(0, 3);
}

// ---- what zelhost left --------------------------------------------------------------

struct Context;

// TEMPORARY: faults that are known and not yet mended on main, as in the whole-run fuzzer:
// each names the invariant it breaks and the inputs that reach it, and a violation there
// is counted, not reported. ZELOPEN_FUZZ_STRICT=all ignores the list, =<id> that entry.
struct PendingMend {
    // Matched by id against ZELOPEN_FUZZ_STRICT.
    const char* id;
    const char* fault;
    Invariant breaks;
    // Tells from the context, such as the input and the last child's output, whether a violation
    // falls under this entry.
    std::function<bool(const Context&)> reaches;
};

// Declared ahead because Context::require reads the list while the entries' tests take a Context.
extern const std::vector<PendingMend> pending_mends;
// Counts per invariant of violations excused, printed by the tally at exit.
std::size_t excused[std::size(invariant_names)];

struct Tally {
    // Runs at normal exit, after the last input; an abort skips it.
    ~Tally() {
        for (std::size_t i = 0; i < std::size(excused); ++i)
            if (excused[i] > 0)
                std::fprintf(stderr, "verification: %zu violations of '%s' excused as pending mends\n", excused[i],
                             invariant_names[i]);
    }
} tally;

struct Context {
    const Input& input;
    std::string last_command;
    ChildOutcome last;

    // Prints the invariant, every input file, the last command and the child's outcome, with each
    // output cut to 3000 characters, then aborts so libFuzzer keeps the input.
    [[noreturn]] void fail(Invariant invariant, const std::string& what) const {
        std::fprintf(stderr,
                     "verification: invariant '%s' broken: %s\n--- model\n%s--- couplings.csv\n%s--- nodes.csv\n%s"
                     "--- sweep\n%s--- last command\n%s\n--- status %d, signal %d%s\n--- standard output\n%.3000s\n"
                     "--- standard error\n%.3000s\n",
                     invariant_names[invariant], what.c_str(), input.model_text.c_str(), input.table_text.c_str(),
                     input.node_table_text.c_str(), input.sweep_text.c_str(), last_command.c_str(), last.status,
                     last.signal, last.overran ? " (killed)" : "", last.out.c_str(), last.err.c_str());
        std::abort();
    }
    // ZELOPEN_FUZZ_STRICT=all excuses nothing; set to an id it leaves that entry out; otherwise
    // the first entry that breaks this invariant and reaches the context excuses and counts it.
    void require(bool holds, Invariant invariant, const std::string& what) const {
        if (holds) return;
        const char* strict = std::getenv("ZELOPEN_FUZZ_STRICT");
        const std::string ignored = strict != nullptr ? strict : "";
        if (ignored != "all")
            for (const PendingMend& mend : pending_mends)
                if (ignored != mend.id && mend.breaks == invariant && mend.reaches(*this)) {
                    ++excused[invariant];
                    if (std::getenv("ZELOPEN_FUZZ_TRACE") != nullptr)
                        std::fprintf(stderr, "verification: '%s' broken, excused as %s: %s\n",
                                     invariant_names[invariant], mend.id, what.c_str());
                    return;
                }
        fail(invariant, what);
    }
};

const std::vector<PendingMend> pending_mends = {
    {"sampled_step_newton",
     "a step of its own to an output time, from the start of the step that passes it, across the peak of a "
     "phase change's capacitance (1e5 J/K at 10 degC) fails Newton's iteration where the run's own steps do not, "
     "so the run fails at one output interval and completes at another",
     Invariant::output_step,
     [](const Context& c) {
         // Excuses only when the model has a phase change and zelhost's error output names the
         // step to the output time.
         return c.input.steep && c.last.err.find("the step to the output time") != std::string::npos;
     }},
};

// Created once, on first use, and shared by every input.
const fs::path& work_folder() {
    static const fs::path folder = fuzz::work_folder_named("verification");
    return folder;
}

// The work folder goes when the fuzzer ends well; an input that broke an invariant
// aborts, and its files stay there to be read.
struct WorkFolderRemoval {
    // std::abort runs no static destructors, so this runs only when the fuzzer ends normally.
    ~WorkFolderRemoval() {
        std::error_code ignored;
        fs::remove_all(work_folder(), ignored);
    }
} work_folder_removal;

// The inputs' bytes, by name.
std::map<std::string, std::string> input_files(const Input& in) {
    std::map<std::string, std::string> files;
    // Read before and after every child, so a change to any of these files by zelhost is seen.
    for (const char* name : {"couplings.csv", "nodes.csv", "sweep.toml"}) files[name] = fuzz::read_file(work_folder() / name);
    files[in.model_name] = fuzz::read_file(work_folder() / in.model_name);
    return files;
}

// Defaults to 10 seconds of wall and CPU time; sweeps pass 30.
ChildOutcome run(Context& context, std::vector<std::string> arguments, double wall = 10.0,
                 std::optional<double> interrupt_after = std::nullopt) {
    // zelhost's own path goes first, as the program's first argument.
    arguments.insert(arguments.begin(), zelhost_path);
    context.last_command.clear();
    // Each argument is quoted in the copy kept for fail's report.
    for (const std::string& a : arguments) context.last_command += " '" + a + "'";
    const auto before = input_files(context.input);
    fuzz::ChildBudget budget;
    budget.wall = wall;
    budget.cpu = wall;
    budget.interrupt_after = interrupt_after;
    context.last = fuzz::run_child(work_folder(), arguments, fuzz::child_environment({}), budget);
    // Orphans of an ended sweep are this process's children now.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const ChildOutcome& o = context.last;
    if (std::getenv("ZELOPEN_FUZZ_TRACE") != nullptr)
        std::fprintf(stderr, "verification:%s: status %d in %.2f s: %s\n", context.last_command.c_str(), o.status,
                     o.seconds, o.err.substr(0, o.err.find('\n')).c_str());
    // A child killed for its budget counts against the sanitizer invariant.
    context.require(!o.overran, Invariant::sanitizer, "zelhost outlasted its budget");
    context.require(o.status != fuzz::sanitizer_status && o.err.find("Sanitizer") == std::string::npos &&
                        o.err.find("runtime error:") == std::string::npos,
                    Invariant::sanitizer, "a sanitizer report");
    // Interrupted before its handler is set, a process ends by the signal, as any does.
    context.require(o.signal == 0 || (interrupt_after && o.signal == SIGINT), Invariant::sanitizer, "zelhost ended by signal " + std::to_string(o.signal));
    // The same names are read both times, so at() finds every name; any byte changed breaks the
    // inputs invariant.
    const auto after = input_files(context.input);
    for (const auto& [name, bytes] : before)
        context.require(after.at(name) == bytes, Invariant::inputs, name + " changed");
    return o;
}

// Kept as the text zelhost wrote, so the summary's columns can be compared exactly.
struct CheckResult {
    std::string label, quantity, worst, at, where, margin;
    bool met = false;
};

struct Result {
    std::string status;
    std::vector<CheckResult> checks;
};

std::string unquoted(const std::string& value) {
    // Drops the first and last characters of a value that starts with a quote.
    if (value.size() >= 2 && value.front() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// The result file, as zelhost writes it: status, then one [[requirement]] table per check.
std::optional<Result> read_result(const fs::path& path) {
    // A missing file gives no result, which single_run counts as a failure only for exit statuses
    // 0 and 3.
    if (!fs::exists(path)) return std::nullopt;
    std::istringstream text(fuzz::read_file(path));
    Result result;
    std::string line;
    while (std::getline(text, line)) {
        if (line == "[[requirement]]") {
            result.checks.emplace_back();
            continue;
        }
        const std::size_t equals = line.find(" = ");
        // Lines without " = ", such as other table headers, are skipped.
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = unquoted(line.substr(equals + 3));
        // Keys before the first [[requirement]] are top-level; only status is kept.
        if (result.checks.empty()) {
            if (key == "status") result.status = value;
            continue;
        }
        CheckResult& c = result.checks.back();
        if (key == "name") c.label = value;
        if (key == "quantity") c.quantity = value;
        if (key == "worst") c.worst = value;
        if (key == "at") c.at = value;
        if (key == "where") c.where = value;
        if (key == "margin") c.margin = value;
        // Only the exact text true counts as met.
        if (key == "met") c.met = value == "true";
    }
    return result;
}

// ---- the verdicts, again, from the record of every step and call ------------------------

struct Event {
    std::string kind;
    double time = 0.0;
    std::vector<double> temperature;  // by node, from 0
    std::vector<double> load;         // a call's
};

// The step record: a header starting kind,time, then one line per start, step or call.
std::vector<Event> read_record(const Context& context, const fs::path& path, std::size_t nodes) {
    std::istringstream text(fuzz::read_file(path));
    std::string line;
    std::vector<Event> events;
    std::getline(text, line);
    context.require(line.rfind("kind,time,", 0) == 0, Invariant::recomputed, "the step record's header: " + line);
    while (std::getline(text, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        // Each line has kind, time, a temperature and a load per node: 12 fields for 5 nodes.
        // Loads are read only from calls.
        context.require(fields.size() == 2 + 2 * nodes, Invariant::recomputed, "a line of the step record: " + line);
        Event e;
        e.kind = fields[0];
        e.time = std::strtod(fields[1].c_str(), nullptr);
        for (std::size_t i = 0; i < nodes; ++i) e.temperature.push_back(std::strtod(fields[2 + i].c_str(), nullptr));
        if (e.kind == "call")
            for (std::size_t i = 0; i < nodes; ++i) e.load.push_back(std::strtod(fields[2 + nodes + i].c_str(), nullptr));
        events.push_back(std::move(e));
    }
    return events;
}

struct Recomputed {
    std::optional<double> worst;
    double margin = 0.0, time = 0.0;
    std::size_t node = 0;
    std::string where;  // the node of a group's worst
};

// Each requirement's checks in zelhost's order (a control's: duty, mean power, switchings).
std::vector<Recomputed> recompute(const Input& in, const std::vector<Event>& events) {
    // One entry per non-control requirement and one per limit a control sets, in the order duty,
    // mean power, switchings, as check_recomputed pairs them by index with the result's checks.
    std::vector<Recomputed> out;
    for (const Requirement& r : in.requirements) {
        const double to = r.to.value_or(INFINITY);
        if (r.kind != Requirement::control) {
            Recomputed c;
            // Times outside the window are ignored; group_mean gives one value labelled with its
            // first node, the other kinds one value per listed node.
            const auto seen = [&](double t, const std::vector<double>& temperature) {
                if (!(t >= r.from && t <= to)) return;
                std::vector<std::pair<double, std::size_t>> values;
                if (r.kind == Requirement::group_mean) {
                    double sum = 0.0;
                    for (std::size_t n : r.nodes) sum += temperature[n];
                    values.push_back({sum / static_cast<double>(r.nodes.size()), r.nodes[0]});
                } else {
                    for (std::size_t n : r.nodes) values.push_back({temperature[n], n});
                }
                for (const auto& [value, node] : values) {
                    double margin = INFINITY;
                    if (r.min) margin = std::min(margin, value - *r.min);
                    if (r.max) margin = std::min(margin, *r.max - value);
                    // Only a strictly smaller margin replaces the worst, so among equal margins
                    // the earliest is kept: margins 2, 1, 1 keep the first 1.
                    if (c.worst && !(margin < c.margin)) continue;
                    c = {value, margin, t, node, {}};
                }
            };
            const Event* before = nullptr;
            const Event* start = nullptr;
            for (const Event& e : events) {
                if (e.kind == "start") {
                    start = &e;
                    continue;
                }
                // A step spans from the event before it, the start or whatever came last, so the
                // temperatures at both ends and at any window edge strictly inside are seen.
                if (e.kind == "step" && (start || before)) {
                    const Event& s = start ? *start : *before;
                    seen(s.time, s.temperature);
                    seen(e.time, e.temperature);
                    for (double edge : {r.from, to}) {
                        if (!(edge > s.time && edge < e.time)) continue;
                        // Linear interpolation: a step from 10 to 20 with the edge at 12.87 gives
                        // w = 0.287.
                        const double w = (edge - s.time) / (e.time - s.time);
                        std::vector<double> between(s.temperature.size());
                        for (std::size_t p = 0; p < between.size(); ++p)
                            between[p] = s.temperature[p] + w * (e.temperature[p] - s.temperature[p]);
                        seen(edge, between);
                    }
                } else if (e.kind == "call") {
                    seen(e.time, e.temperature);
                }
                // Clearing start after any other event means only the first step after it uses the
                // start's temperatures.
                start = nullptr;
                before = &e;
            }
            // where is filled only for a group, whose worst can lie on any of its nodes.
            if (r.kind == Requirement::group && c.worst) c.where = in.node_names[c.node];
            out.push_back(c);
            continue;
        }
        // A control: the loads of a call hold until the next one.
        double on_time = 0.0, energy = 0.0, covered = 0.0, power = 0.0;
        long switchings = 0;
        bool on = false;
        std::optional<double> since;
        std::set<std::size_t> heaters(r.nodes.begin(), r.nodes.end());
        for (const Event& e : events) {
            if (e.kind == "start") continue;
            if (since && e.time > *since) {
                // Example: a span from 5 to 12 with a window from 8 to 10 adds min(12, 10) -
                // max(5, 8) = 2 seconds.
                const double held = std::max(0.0, std::min(e.time, to) - std::max(*since, r.from));
                covered += held;
                energy += power * held;
                if (on) on_time += held;
            }
            // since moves only forward, so events at one time add no span twice.
            if (!since || e.time > *since) since = e.time;
            if (e.kind != "call") continue;
            power = 0.0;
            for (std::size_t h : heaters) power += e.load[h];
            // The heaters start off, so the first call with positive power inside the window
            // counts as one switching.
            if ((power > 0.0) != on && e.time >= r.from && e.time <= to) ++switchings;
            on = power > 0.0;
        }
        const auto add = [&](double value, double limit) {
            Recomputed c;
            // A window the record never covers gives no worst, so the check counts as not met.
            if (covered > 0.0) c.worst = value;
            c.margin = limit - value;
            out.push_back(c);
        };
        if (r.max_duty) add(covered > 0.0 ? on_time / covered : 0.0, *r.max_duty);
        if (r.max_mean_power) add(covered > 0.0 ? energy / covered : 0.0, *r.max_mean_power);
        if (r.max_switchings) add(static_cast<double>(switchings), static_cast<double>(*r.max_switchings));
    }
    return out;
}

// Printed to d decimals: whether the text can be the value's.
bool shows(const std::string& text, double value, int decimals) {
    // The whole text must be a number, within half a unit of the last decimal plus slack: with 3
    // decimals, 20.12345 may show as 20.123.
    char* end = nullptr;
    const double shown = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) return false;
    return std::fabs(shown - value) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 1e-12 * std::fabs(value);
}

void check_recomputed(const Context& context, const Result& result, const std::vector<Recomputed>& mine) {
    const Input& in = context.input;
    // One result check per recomputed check, in the same order.
    context.require(result.checks.size() == mine.size(), Invariant::recomputed,
                    std::to_string(result.checks.size()) + " checks in the result, " + std::to_string(mine.size()) +
                        " requirements' checks");
    bool all_met = true;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const CheckResult& c = result.checks[i];
        const Recomputed& m = mine[i];
        const std::string what = "check " + c.label + " (worst '" + c.worst + "' at '" + c.at + "' on '" + c.where +
                                 "', met " + (c.met ? "true" : "false") + ")";
        // A check with no worst counts as not met, so the expected status becomes violated.
        const bool met = m.worst.has_value() && m.margin >= 0.0;
        all_met &= met;
        if (!m.worst) {
            context.require(c.worst.empty() && !c.met, Invariant::recomputed,
                            what + ": the record holds no time of its window");
            continue;
        }
        const bool temperature = c.quantity == "temperature";
        // Duty is compared to 4 decimals, switchings to whole numbers, everything else to 3.
        const int decimals = c.quantity == "duty" ? 4 : c.quantity == "switchings" ? 0 : 3;
        context.require(shows(c.worst, *m.worst, decimals), Invariant::recomputed,
                        what + ": the record gives " + number(*m.worst));
        // A margin within rounding of 0 may fall either way.
        context.require(c.met == met || std::fabs(m.margin) < 1e-9, Invariant::recomputed,
                        what + ": the record gives a margin of " + number(m.margin));
        if (temperature) {
            // The worst's time must parse to exactly the time of the event or interpolated edge
            // found here.
            context.require(std::strtod(c.at.c_str(), nullptr) == m.time, Invariant::recomputed,
                            what + ": the record gives its worst at " + number(m.time));
            context.require(c.where == m.where, Invariant::recomputed,
                            what + ": the record gives its worst on '" + m.where + "'");
        }
    }
    context.require(result.status == (all_met ? "met" : "violated"), Invariant::recomputed,
                    "status " + result.status + " where the record gives " + (all_met ? "met" : "violated"));
}

// Two results of one run at other output intervals.
void check_same_verdicts(const Context& context, const Result& a, const Result& b) {
    // Verdicts must match exactly; worst values must match as text, except temperatures, which may
    // differ by the tolerance plus 1e-3.
    context.require(a.status == b.status && a.checks.size() == b.checks.size(), Invariant::output_step,
                    "status " + a.status + " at one output interval, " + b.status + " at another");
    for (std::size_t i = 0; i < a.checks.size(); ++i) {
        const CheckResult &x = a.checks[i], &y = b.checks[i];
        const std::string what = x.label + ": worst '" + x.worst + "' (met " + (x.met ? "true" : "false") +
                                 ") at one output interval, '" + y.worst + "' (met " + (y.met ? "true" : "false") +
                                 ") at another";
        context.require(x.met == y.met, Invariant::output_step, what);
        if (x.quantity != "temperature") {
            context.require(x.worst == y.worst, Invariant::output_step, what);
        } else {
            const double dx = std::strtod(x.worst.c_str(), nullptr), dy = std::strtod(y.worst.c_str(), nullptr);
            context.require(std::fabs(dx - dy) <= context.input.tolerance + 1e-3, Invariant::output_step, what);
        }
    }
}

// ---- single runs ----------------------------------------------------------------------

void single_run(Context& context) {
    const Input& in = context.input;
    const fs::path& work = work_folder();
    // Options shared by every run of this input; the overrides follow.
    std::vector<std::string> arguments = {"--module", module_path, "--quiet"};
    for (const std::string& s : in.sets) arguments.insert(arguments.end(), {"--set", s});
    // A value named twice must give status 2 and leave none of the three outputs behind.
    if (in.two_names) {
        arguments.insert(arguments.end(), {"--csv", "out.csv", "--result", "r.toml", "--steps", "s.csv", in.model_name});
        const ChildOutcome o = run(context, arguments);
        context.require(o.status == 2, Invariant::one_name, "one value under two names, status " + std::to_string(o.status));
        context.require(!fs::exists(work / "out.csv") && !fs::exists(work / "r.toml") && !fs::exists(work / "s.csv"),
                        Invariant::one_name, "one value under two names, and outputs written");
        return;
    }
    if (!in.outputs_onto.empty()) {
        // All three outputs at one input, or the default CSV onto a table of the same name.
        if (in.outputs_onto != "default") {
            static const char* const options[] = {"--csv", "--result", "--steps"};
            // The model text's length picks which output is aimed, so one input always picks the
            // same one.
            const std::size_t which = in.model_text.size() % 3;
            arguments.insert(arguments.end(), {options[which], in.outputs_onto});
        }
        arguments.push_back(in.model_name);
        const ChildOutcome o = run(context, arguments);
        context.require(o.status == 1, Invariant::refused,
                        "outputs aimed at " + in.outputs_onto + ", status " + std::to_string(o.status));
        return;
    }
    // Runs the model at one output interval with outputs tagged by the second argument, and
    // requires a result file whenever the exit status is 0 or 3.
    const auto one = [&](double output_step, const std::string& tag) {
        std::vector<std::string> a = arguments;
        a.insert(a.end(), {"--output-interval", number(output_step), "--csv", "out" + tag + ".csv", "--result",
                           "r" + tag + ".toml", "--steps", "s" + tag + ".csv", in.model_name});
        const ChildOutcome o = run(context, a);
        std::optional<Result> result = read_result(work / ("r" + tag + ".toml"));
        context.require(o.status != 0 && o.status != 3 ? true : result.has_value(), Invariant::recomputed,
                        "status " + std::to_string(o.status) + " and no result");
        return std::make_pair(o, result);
    };
    const auto [first, a] = one(in.output_step, "1");
    // Status 0 goes with met and 3 with violated; any other status ends the input's checks.
    if (first.status != 0 && first.status != 3) return;  // a model the reader refuses, or a run that fails
    context.require(a->status == (first.status == 0 ? "met" : "violated"), Invariant::recomputed,
                    "status " + a->status + " with exit status " + std::to_string(first.status));
    check_recomputed(context, *a, recompute(in, read_record(context, work / "s1.csv", in.node_names.size())));
    // The same run at the other interval must end alike and give the same verdicts.
    const auto [second, b] = one(in.other_output_step, "2");
    context.require(second.status == first.status && b.has_value(), Invariant::output_step,
                    "exit status " + std::to_string(first.status) + " at output interval " + number(in.output_step) +
                        ", " + std::to_string(second.status) + " at " + number(in.other_output_step));
    check_same_verdicts(context, *a, *b);
}

// ---- sweeps -------------------------------------------------------------------------------

std::vector<std::vector<std::string>> csv_lines(const std::string& text) {
    // A comma inside quotes stays in its field; the quote characters themselves are dropped.
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) fields.push_back(field), field.clear();
            else field += c;
        }
        fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// A summary without its last column, the cases' times.
std::string without_seconds(const std::string& text) {
    // Cuts each line at its last comma; a line without one is kept whole.
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out += line.substr(0, line.rfind(',')) + "\n";
    return out;
}

void sweep(Context& context) {
    const Input& in = context.input;
    const fs::path& work = work_folder();
    // Runs a sweep of sweep.toml at the given job count into the given folder.
    const auto sweep_args = [&](const char* jobs, const char* out) {
        return std::vector<std::string>{"sweep", jobs, "--quiet", "--out", out, "sweep.toml"};
    };
    // A value named twice across dimensions must give status 1 and no summary.
    if (in.sweep_two_names) {
        const ChildOutcome o = run(context, sweep_args("-j2", "b"));
        context.require(o.status == 1, Invariant::one_name,
                        "a value in two dimensions under two names, status " + std::to_string(o.status));
        context.require(!fs::exists(work / "b" / "summary.csv"), Invariant::one_name,
                        "a value in two dimensions under two names, and a summary");
        return;
    }
    bool resumed = false;
    if (in.interrupt) {
        const ChildOutcome o = run(context, sweep_args("-j2", "b"), 30.0, in.interrupt_after);
        // Only an exit with status 130 counts as an interruption that the next run of folder b
        // resumes.
        resumed = o.status == 130;
    }
    if (in.change) {
        // Folder b needs a finished sweep before the input changes, so the next run resumes after
        // the change.
        if (!in.interrupt) run(context, sweep_args("-j2", "b"), 30.0);
        // A coupling of the table a hundred times stronger.
        std::string table = in.table_text;
        if (std::count(table.begin(), table.end(), '\n') > 1) {
            // Appending 00 to the last line's conductance multiplies it by 100: t,a,5 becomes
            // t,a,500. A table with only its header is left alone.
            table = table.substr(0, table.size() - 1) + "00\n";
            fuzz::write_file(work / "couplings.csv", table);
            resumed = true;
        }
    }
    // Folder b, which may hold an interrupted or outdated sweep, runs first at -j2; folder a is
    // fresh at -j1.
    const ChildOutcome b = run(context, sweep_args("-j2", "b"), 30.0);
    const ChildOutcome a = run(context, sweep_args("-j1", "a"), 30.0);
    // A difference counts against resume when folder b was resumed, else against jobs.
    context.require(a.status == b.status, resumed ? Invariant::resume : Invariant::jobs,
                    "the sweep exits with " + std::to_string(b.status) + " at -j2" + (resumed ? " resumed" : "") +
                        ", with " + std::to_string(a.status) + " at -j1");
    const std::string summary_a = fuzz::read_file(work / "a" / "summary.csv");
    const std::string summary_b = fuzz::read_file(work / "b" / "summary.csv");
    if (summary_a.empty()) return;  // a sweep the model refuses
    context.require(without_seconds(summary_a) == without_seconds(summary_b), resumed ? Invariant::resume : Invariant::jobs,
                    "summaries differ:\n" + summary_a + "---\n" + summary_b);

    // One case alone, with the values its row gives.
    const auto lines = csv_lines(summary_a);
    if (lines.size() < 2) return;
    const auto& header = lines[0];
    // Chooses a row by single_case modulo the row count: 3 rows and single_case 3 give row 1.
    const auto& row = lines[1 + in.single_case % (lines.size() - 1)];
    std::vector<std::string> arguments = {"--module", module_path, "--quiet", "--csv", "single.csv", "--result",
                                          "single.toml"};
    // Columns 0 to 2 hold the case name, status and exit status; from column 4 up to the first
    // _worst column come the values the case sets.
    std::size_t column = 4;
    const auto requirement_column = [](const std::string& name) {
        // Names longer than six characters ending in _worst start a requirement's columns.
        return name.size() > 6 && name.compare(name.size() - 6, 6, "_worst") == 0;
    };
    for (; column < header.size() && !requirement_column(header[column]); ++column)
        if (!row[column].empty()) arguments.insert(arguments.end(), {"--set", header[column] + "=" + row[column]});
    arguments.push_back(in.model_name);
    const ChildOutcome single = run(context, arguments);
    const std::optional<Result> result = read_result(work / "single.toml");
    // The case's status and exit status in the summary must match a run of that case alone.
    context.require(result.has_value() && result->status == row[1] && std::to_string(single.status) == row[2],
                    Invariant::summary,
                    "case " + row[0] + ": " + row[1] + ", exit status " + row[2] + " in the summary, alone " +
                        (result ? result->status : "no result") + ", exit status " + std::to_string(single.status));
    for (const CheckResult& c : result->checks) {
        const auto at = std::find(header.begin(), header.end(), c.label + "_worst");
        context.require(at != header.end(), Invariant::summary, "no column for " + c.label);
        const std::size_t k = static_cast<std::size_t>(at - header.begin());
        // Each requirement's columns run worst, at, where, margin, and must match the single run
        // as text.
        context.require(row[k] == c.worst && row[k + 1] == c.at && row[k + 2] == c.where && row[k + 3] == c.margin,
                        Invariant::summary,
                        "case " + row[0] + ", " + c.label + ": worst " + row[k] + " at " + row[k + 1] +
                            " in the summary, alone " + c.worst + " at " + c.at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Done once, so sweep processes left orphaned become this process's children and run can reap
    // them.
    fuzz::adopt_orphans();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider bytes(data, size);
    Input input;
    make_model(bytes, input);
    // One input in four is a sweep; a sweep gets no --set overrides.
    const bool sweeping = bytes.ConsumeIntegralInRange(0, 3) == 0;
    if (sweeping) make_sweep(bytes, input);
    else make_sets(bytes, input);

    const fs::path& work = work_folder();
    std::error_code ignored;
    // The folder is emptied for each input, so no earlier output can satisfy or break a check on
    // whether files exist.
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    fuzz::write_file(work / input.model_name, input.model_text);
    fuzz::write_file(work / "couplings.csv", input.table_text);
    if (!input.node_table_text.empty()) fuzz::write_file(work / "nodes.csv", input.node_table_text);
    if (sweeping) fuzz::write_file(work / "sweep.toml", input.sweep_text);
    // With ZELOPEN_FUZZ_DESCRIBE set, the input is described and nothing runs.
    if (std::getenv("ZELOPEN_FUZZ_DESCRIBE") != nullptr) {
        std::fprintf(stderr, "verification input: %s%s%s, %zu requirements, %zu sets%s%s\n",
                     sweeping ? "sweep" : "run", sweeping && input.interrupt ? ", interrupted" : "",
                     sweeping && input.change ? ", changed" : "", input.requirements.size(), input.sets.size(),
                     input.two_names || input.sweep_two_names ? ", two names" : "",
                     input.outputs_onto.empty() ? "" : (", outputs onto " + input.outputs_onto).c_str());
        return 0;
    }
    Context context{input, {}, {}};
    if (sweeping) sweep(context);
    else single_run(context);
    return 0;
}
