#!/usr/bin/env python3
"""Runs zelopen's benchmarks and prints their figures as Markdown tables.

    report.py --linux BIN [--windows BIN] [--smoke]

BIN is a build's bin folder. Instruction counts come from callgrind (Linux only), wall
clock times from Google Benchmark on Linux and from the benchmark host's own clock on
Windows (under Wine), the heap profile from heaptrack. Every figure stands beside the
baseline measured in the same run. --smoke runs each workload a few calls, only to see
that the whole chain works: its figures mean nothing.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

LIBRARY_OBJECT = re.compile(r"(^|/)zelopen(_probe)?\.so$")


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kwargs).stdout


def workload_lines(output):
    """name -> (calls, nanoseconds per call) from the benchmark host's lines."""
    lines = {}
    for line in output.splitlines():
        name, calls, nanoseconds = line.split("\t")
        lines[name] = (int(calls), float(nanoseconds))
    return lines


class Costs:
    """One callgrind dump: what each object executed itself, and what calls from one object
    into another cost in all."""

    def __init__(self):
        self.workload = None
        self.total = 0
        self.own = {}    # object -> Ir
        self.calls = {}  # (calling object, called object) -> inclusive Ir

    def library_own(self):
        return sum(ir for ob, ir in self.own.items() if LIBRARY_OBJECT.search(ob))

    def called_back(self, host):
        """What the library's calls of the host program's routines cost."""
        inside = LIBRARY_OBJECT.search
        return sum(ir for (a, b), ir in self.calls.items() if inside(a) and b == host)

    def in_library(self, host):
        """What the host's calls into the library cost, less the host routines the library
        called: the library's own code and the C runtime routines it calls."""
        inside = LIBRARY_OBJECT.search
        entered = sum(ir for (a, b), ir in self.calls.items() if not inside(a) and inside(b))
        return entered - self.called_back(host)


def callgrind_costs(path):
    """The Costs of one callgrind dump."""
    costs = Costs()
    names = {}
    current, called = None, None
    call_pending = False
    with open(path) as dump:
        for line in dump:
            if call_pending:  # the inclusive cost of the call just announced
                fields = line.split()
                key = (current, called or current)
                costs.calls[key] = costs.calls.get(key, 0) + int(fields[1])
                call_pending, called = False, None
                continue
            trigger = "desc: Trigger: Client Request: "
            if line.startswith(trigger):
                costs.workload = line[len(trigger):].strip()
            elif line.startswith("summary:") or line.startswith("totals:"):
                costs.total = int(line.split()[1])
            elif line.startswith("ob=") or line.startswith("cob="):
                # Objects are named once, "(id) name", and later by "(id)" alone.
                object_name = line.split("=", 1)[1].strip()
                match = re.match(r"\((\d+)\)\s*(.*)", object_name)
                if match:
                    if match.group(2):
                        names[match.group(1)] = match.group(2)
                    object_name = names[match.group(1)]
                if line.startswith("ob="):
                    current = object_name
                else:
                    called = object_name
            elif line.startswith("calls="):
                call_pending = True
            elif line[:1].isdigit() or line[:1] in "+-*":
                fields = line.split()
                if len(fields) > 1:
                    costs.own[current] = costs.own.get(current, 0) + int(fields[1])
    return costs


def count_instructions(bin_dir, smoke):
    """name -> (calls, total Ir per call, library Ir per call), under callgrind."""
    with tempfile.TemporaryDirectory() as folder:
        base = os.path.join(folder, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + base,
                   os.path.join(bin_dir, "zelopen_bench")] + (["--smoke"] if smoke else [])
        lines = workload_lines(run(command))
        counts = {}
        for entry in os.listdir(folder):
            if re.fullmatch(r"callgrind\.out\.\d+", entry):
                costs = callgrind_costs(os.path.join(folder, entry))
                calls = lines[costs.workload][0]
                counts[costs.workload] = (calls, costs.total / calls, costs.library_own() / calls)
    missing = set(lines) - set(counts)
    if missing:
        sys.exit("no callgrind dump for " + ", ".join(sorted(missing)))
    return counts


def google_benchmark_times(bin_dir, smoke):
    """name -> nanoseconds per call, from Google Benchmark."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "times.json")
        run([os.path.join(bin_dir, "zelopen_bench_wallclock"), "--benchmark_out=" + out,
             "--benchmark_out_format=json", "--benchmark_repetitions=" + ("1" if smoke else "5"),
             "--benchmark_report_aggregates_only=true", "--benchmark_min_time=" + ("0" if smoke else "0.2")])
        with open(out) as results:
            data = json.load(results)
    times = {}
    for result in data["benchmarks"]:
        wanted = "iteration" if smoke else "aggregate"
        if result.get("run_type") != wanted or (not smoke and result.get("aggregate_name") != "median"):
            continue
        times[result["run_name"]] = 1e9 / result["items_per_second"]
    return times


def windows_times(bin_dir, smoke):
    command = [os.environ.get("WINE", "/usr/lib/wine/wine64"), os.path.join(bin_dir, "zelopen_bench.exe")]
    if smoke:
        command.append("--smoke")
    return {name: ns for name, (calls, ns) in workload_lines(run(command)).items()}


def ratio(value, baseline):
    return value / baseline if baseline else float("nan")


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(out) + "\n"


def met(ok):
    return "met" if ok else "**missed**"


FORWARDING = [
    # workload, what it is, goal on the library's own instructions per call
    ("forward/bound", "pass-through (`ADDCOND`), bound", 4),
    ("forward/unbound", "pass-through (`ADDCOND`), unbound", 6),
    ("generic/bound", "`GENERIC` (fixed lengths), bound", None),
    ("generic/longer", "`GENERIC`, caller's variables longer, bound", None),
    ("generic/shorter", "`GENERIC`, caller's variables shorter, bound", None),
    ("generic/unbound", "`GENERIC` (fixed lengths), unbound", None),
    ("descrip/bound", "`DESCRIP` (32-bit lengths), bound", None),
    ("descrip/unbound", "`DESCRIP` (32-bit lengths), unbound", None),
]


def forwarding_section(counts, baselines):
    rows = []
    for name, what, goal in FORWARDING:
        calls, total, library = counts[name]
        base = counts[baselines[name]][1]
        rows.append([what, "%.2f" % library, "%.2f" % total, "%.2f" % base, "%+.2f" % (total - base),
                     "%.3f" % ratio(total, base),
                     "-" if goal is None else "<= %d: %s" % (goal, met(library <= goal))])
    return ("### Forwarding: instructions per call (callgrind)\n\n"
            "`library` counts the instructions executed in the module itself; `direct` is the same "
            "call from the same loop made straight to the host routine; `extra` = `through library` "
            "- `direct`.\n\n"
            + table(["call", "library", "through library", "direct", "extra", "ratio", "goal"], rows))


USER1_SHAPE = re.compile(r"user1/E(\d+)/S(\d+)/H(\d+)$")
PLAIN_SHAPE = re.compile(r"plain/S(\d+)/H(\d+)$")


def user1_section(counts):
    library = {}
    for name, (calls, total, lib) in counts.items():
        match = USER1_SHAPE.match(name)
        if match:
            library[tuple(int(g) for g in match.groups())] = lib
    base = library[(1, 1, 1)]
    per_entity = (library[(10000, 1, 1)] - base) / 9999
    per_sensor = (library[(1, 10000, 1)] - base) / 9999
    per_heater = (library[(1, 1, 10000)] - base) / 9999
    plain = {tuple(int(g) for g in PLAIN_SHAPE.match(n).groups()): c[1]
             for n, c in counts.items() if PLAIN_SHAPE.match(n)}
    plain_sensor = (plain[(10000, 1)] - plain[(1, 1)]) / 9999
    plain_heater = (plain[(1, 10000)] - plain[(1, 1)]) / 9999

    def predicted(e, s, h):
        return base + (e - 1) * per_entity + e * ((s - 1) * per_sensor + (h - 1) * per_heater)

    rows = []
    for (e, s, h), lib in sorted(library.items()):
        guess = predicted(e, s, h)
        rows.append([e, s, h, "%.0f" % lib, "%.0f" % guess, "%+.3f%%" % (100 * (lib - guess) / guess)])
    figures = table(["figure", "library", "plain loop in the host", "ratio", "goal"], [
        ["per call (1 entity of 1 + 1 nodes)", "%.1f" % base, "-", "-", "-"],
        ["per further entity (1 + 1 nodes)", "%.2f" % per_entity, "-", "-", "linear in E"],
        ["per sensor node", "%.3f" % per_sensor, "%.3f" % plain_sensor, "%.3f" % ratio(per_sensor, plain_sensor),
         "<= 4: " + met(per_sensor <= 4)],
        ["per heater node", "%.3f" % per_heater, "%.3f" % plain_heater, "%.3f" % ratio(per_heater, plain_heater),
         "<= 3: " + met(per_heater <= 3)],
    ])
    return ("### USER1 scaling: the library's own instructions (callgrind, host routines excluded)\n\n"
            + figures + "\nEvery shape measured, against the linear model "
            "`per call + (E-1) per entity + E((S-1) per sensor + (H-1) per heater)`:\n\n"
            + table(["E", "S", "H", "library per USER1 call", "linear model", "deviation"], rows))


# As many lookups as the table has routines.
SERVICE_COUNT = sum(1 for line in open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "binding",
                                                    "service_table.def")) if line.startswith("ZEL_SERVICE("))

PAIRS = [
    ("bind/library", f"`InitializeZELSubroutines` ({SERVICE_COUNT} lookups) vs {SERVICE_COUNT} plain lookups"),
    ("params/library", "`InitData_PARAMS` + `GetData_PARAMS` vs two `memcpy` of 800,000 bytes"),
    ("step/library", "host step with USER1 (1,000 entities, 10,000 nodes) vs the step alone"),
]


def pairs_section(counts, baselines):
    rows = []
    for name, what in PAIRS:
        baseline = baselines[name]
        rows.append([what, "%.0f" % counts[name][1], "%.0f" % counts[baseline][1],
                     "%.4f" % ratio(counts[name][1], counts[baseline][1]), "%.0f" % counts[name][2]])
    return ("### Binding, blocks and a host step: instructions per call (callgrind)\n\n"
            + table(["what", "total", "baseline", "total / baseline", "in the library"], rows))


# Least baseline / workload time ratio that a workload must reach.
TIME_GOALS = {"params/library": 0.95}


def times_section(title, times, baselines):
    rows = []
    for name, value in times.items():
        base_name = baselines.get(name)
        if base_name and base_name in times:
            base = times[base_name]
            goal = TIME_GOALS.get(name)
            rows.append([name, "%.3f" % value, base_name, "%.3f" % base, "%.3f" % ratio(base, value),
                         ">= %.2f: %s" % (goal, met(ratio(base, value) >= goal)) if goal else ""])
        else:
            rows.append([name, "%.3f" % value, "", "", "", ""])
    return ("### %s\n\n" % title
            + table(["workload", "ns per call", "baseline", "baseline ns", "baseline / workload", "goal"], rows))


def file_sizes(paths, size_tool, strip_tool):
    rows = []
    for path in paths:
        if not os.path.exists(path):
            continue
        with tempfile.TemporaryDirectory() as folder:
            stripped = os.path.join(folder, "stripped")
            run([strip_tool, "-o", stripped, path])
            stripped_size = os.path.getsize(stripped)
        text, data, bss = run([size_tool, path]).splitlines()[1].split()[:3]
        rows.append([os.path.basename(path), os.path.getsize(path), stripped_size, text, data, bss])
    return rows


def sizes_section(linux_bin, windows_bin):
    rows = file_sizes([os.path.join(linux_bin, n) for n in ("zelopen.so", "zelopen_bench_empty.so")],
                      "size", "strip")
    if windows_bin:
        rows += file_sizes([os.path.join(windows_bin, n) for n in ("zelopen.dll", "zelopen_bench_empty.dll")],
                           "x86_64-w64-mingw32-size", "x86_64-w64-mingw32-strip")
    return ("### Size (bytes)\n\n`zelopen_bench_empty` is the baseline: a module with one empty "
            "export, built and linked the same way.\n\n"
            + table(["file", "as built", "stripped", "text", "data", "bss"], rows))


LIBRARY_FOLDERS = ("binding", "exports", "interface", "user", "runtime")


def source_folders(root):
    """Source file name -> the repository folder it is in."""
    folders = {}
    for folder, _, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative.startswith("build") or relative.startswith("."):
            continue
        for name in files:
            folders.setdefault(name, relative.split(os.sep)[0])
    return folders


def frame_file(frame):
    match = re.search(r"\(([^()]+)\)$", frame.strip())
    return match.group(1) if match else None


def heap_section(linux_bin, root):
    """Every allocation of a smoke run of the benchmark host, with the frames that made it."""
    with tempfile.TemporaryDirectory() as folder:
        run(["heaptrack", "-o", os.path.join(folder, "heap"), os.path.join(linux_bin, "zelopen_bench"), "--smoke"])
        recorded = os.path.join(folder, [f for f in os.listdir(folder) if f.startswith("heap")][0])
        stacks = os.path.join(folder, "stacks.txt")
        summary = run(["heaptrack_print", "-f", recorded, "-p", "0", "-a", "0", "-T", "0",
                       "--flamegraph-cost-type", "allocations", "-F", stacks])
        with open(stacks) as lines:
            stack_lines = lines.read().splitlines()
    folders = source_folders(root)
    rows, in_library = [], 0
    for line in stack_lines:
        frames_text, count = line.rsplit(" ", 1)
        frames = [f for f in frames_text.split(";") if f]
        owners = [(f, folders.get(frame_file(f) or "")) for f in frames]
        ours = [(f, owner) for f, owner in owners if owner]
        caller, owner = ours[-1] if ours else (frames[0], "outside the project")
        library = any(owner in LIBRARY_FOLDERS for _, owner in ours)
        in_library += int(count) if library else 0
        rows.append([count, "`%s`" % frames[-1].split(" (")[0][:60], "`%s` (%s)" % (caller.split(" (")[0][:50], owner),
                     "**yes**" if library else "no"])
    calls = re.search(r"calls to allocation functions: (\d+)", summary)
    return ("### Heap: every allocation of a benchmark run (heaptrack)\n\n"
            "`zelopen_bench --smoke` loads both modules, binds them, and runs every workload: "
            "forwarding, every user-callable routine, USER1, the block copies, the binding again. "
            "%s allocations in all, %d of them with a frame of the library's own code on the stack.\n\n"
            % (calls.group(1) if calls else "?", in_library)
            + table(["allocations", "allocating frame", "innermost project frame", "library on the stack"], rows))


def write_step_model(path, nodes, entities, steps):
    """A zelhost model: a chain of `nodes` nodes from a cold boundary, and `entities` heater
    controls, each heating its own run of nodes and sensing the same run."""
    group = nodes // entities
    with open(path, "w") as model:
        model.write('[run]\nend_time = %.1f\noutput_step = 10.0\ncsv_temperatures = ["n1"]\n\n' % (10.0 * steps))
        model.write('[[node]]\nname = "n0"\ntemperature = -60.0\nboundary = true\n\n')
        for i in range(1, nodes + 1):
            model.write('[[node]]\nname = "n%d"\ncapacitance = 100.0\ntemperature = 0.0\n\n' % i)
        for i in range(nodes):
            model.write('[[conductor]]\nbetween = ["n%d", "n%d"]\nconductance = 1.0\n\n' % (i, i + 1))
        for e in range(1, entities + 1):
            members = ", ".join('"n%d"' % (1 + (e - 1) * group + j) for j in range(group))
            model.write('[[group]]\nname = "h%d"\nnodes = [%s]\n\n' % (e, members))
            model.write('[[group]]\nname = "s%d"\nnodes = [%s]\n\n' % (e, members))
        for e in range(1, entities + 1):
            model.write('[[generic]]\ndescription = "Time Variable Heater Control"\nheater_group = "h%d"\n'
                        'sensor_group = "s%d"\nreals = [25.0, 20.0, 50.0, 100.0]\n\n' % (e, e))


def zelhost_seconds(command):
    """The run time zelhost reports for its time loop, the best of three runs."""
    best = float("inf")
    for _ in range(3):
        match = re.search(r"model time in ([\d.]+) s", run(command))
        best = min(best, float(match.group(1)))
    return best


def zelhost_section(linux_bin, windows_bin, smoke):
    nodes, entities = (1000, 100) if smoke else (10000, 1000)
    counted_steps, timed_steps = (1, 2) if smoke else (10, 300)
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        counted, timed = os.path.join(folder, "counted.toml"), os.path.join(folder, "timed.toml")
        write_step_model(counted, nodes, entities, counted_steps)
        write_step_model(timed, nodes, entities, timed_steps)
        csv = os.path.join(folder, "run.csv")
        zelhost = os.path.realpath(os.path.join(linux_bin, "zelhost"))
        # zelhost runs the model in a process of its own under a supervising one: a dump
        # per process, and the run's is the one that counted anything.
        out = os.path.join(folder, "callgrind.out")
        run(["valgrind", "--tool=callgrind", "--toggle-collect=zelhost::run_model*",
             "--callgrind-out-file=" + out + ".%p", zelhost, counted, "--csv", csv])
        costs = max((callgrind_costs(os.path.join(folder, f)) for f in os.listdir(folder)
                     if f.startswith("callgrind.out.")), key=lambda c: c.total)
        calls = counted_steps + 1
        library, host_routines = costs.in_library(zelhost), costs.called_back(zelhost)
        counts = table(["per step", "instructions", "share"], [
            ["the whole step (`run_model`)", "%.0f" % (costs.total / calls), "100 %"],
            ["in the library (its code and the C runtime routines it calls)", "%.0f" % (library / calls),
             "%.2f %%" % (100.0 * library / costs.total)],
            ["of which the library's own code", "%.0f" % (costs.library_own() / calls),
             "%.2f %%" % (100.0 * costs.library_own() / costs.total)],
            ["in the host routines the library calls (`GENERICINDEX`, `GENERIC`, `NAMAR`)",
             "%.0f" % (host_routines / calls), "%.2f %%" % (100.0 * host_routines / costs.total)],
        ])
        targets = [("Linux", [zelhost], linux_bin, ".so")]
        if windows_bin:
            wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
            targets.append(("Windows (Wine)", [wine, os.path.join(windows_bin, "zelhost.exe")], windows_bin, ".dll"))
        for target, program, bin_dir, suffix in targets:
            base = program + [timed, "--csv", csv]
            with_library = zelhost_seconds(base)
            without = zelhost_seconds(base + ["--module", os.path.join(bin_dir, "zelopen_probe" + suffix)])
            per_step = 1e3 / (timed_steps + 1)
            rows.append([target, "%.3f" % (with_library * per_step), "%.3f" % (without * per_step),
                         "%.1f %%" % (100.0 * (with_library - without) / with_library)])
    return ("### The stand-in host: a step of a %d-node model with %d heater-control entities\n\n"
            "Instructions under callgrind, counted inside zelhost's time loop over %d output steps, "
            "each one solver advance and one call of each user subroutine with the block copies:\n\n"
            % (nodes, entities, counted_steps) + counts
            + "\nWall clock, zelhost's own timing of its loop over %d steps, best of 3; the baseline "
            "loads `zelopen_probe`, whose `USER1` does nothing, so the difference is the heater "
            "control with the host routines it calls:\n\n" % timed_steps
            + table(["target", "ms per step", "baseline ms per step", "heater control's share"], rows))


def zelhost_programs(linux_bin, windows_bin):
    """zelhost's command on each target: (target, command)."""
    programs = [("Linux", [os.path.join(linux_bin, "zelhost")])]
    if windows_bin:
        programs.append(("Windows (Wine)", [os.environ.get("WINE", "/usr/lib/wine/wine64"),
                                            os.path.join(windows_bin, "zelhost.exe")]))
    return programs


def zelhost_entities_section(linux_bin, windows_bin, smoke):
    """The cost of a step when the model has tens of thousands of entities: what the host's
    lookups by id and by name cost once they are many."""
    entities = 1000 if smoke else 30000
    steps = 2 if smoke else 20
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        model, csv = os.path.join(folder, "many.toml"), os.path.join(folder, "run.csv")
        write_step_model(model, entities, entities, steps)
        targets = zelhost_programs(linux_bin, windows_bin)
        for target, program in targets:
            seconds = zelhost_seconds(program + [model, "--csv", csv])
            rows.append([target, "%.1f" % (seconds * 1e3 / (steps + 1))])
    return ("### The stand-in host with %d heater-control entities\n\n"
            "A chain of %d nodes, each entity heating and sensing one node of its own: every step "
            "the heater control asks `GENERIC` and `NAMAR` about every entity. Wall clock, zelhost's "
            "own timing of its loop over %d steps, best of 3:\n\n" % (entities, entities, steps)
            + table(["target", "ms per step"], rows))

# A sensor of 10 mg glued to the example plate: a time constant of a millisecond.
STIFF_SENSOR = """
[[node]]
name = "probe"
capacitance = 1e-5
temperature = -10.0

[[conductor]]
between = ["probe", "p12"]
conductance = 0.01
"""


def csv_columns(path):
    with open(path) as f:
        lines = f.read().split("\n")[1:]
    return [[float(v) for v in line.split(",")] for line in lines if line]


def largest_temperature_difference(a, b, temperature_columns):
    return max(abs(x[c] - y[c]) for row_a, row_b in zip(a, b)
               for c in range(1, 1 + temperature_columns) for x, y in [(row_a, row_b)])


def solver_section(linux_bin, windows_bin, root, smoke):
    with open(os.path.join(root, "models", "plate", "model.toml")) as f:
        plate = f.read()
    stiff = plate.replace("csv_temperatures = [", 'csv_temperatures = ["probe", ', 1) + STIFF_SENSOR
    models = {"plate": plate, "plate with a 1e-5 J/K sensor (in the CSV)": stiff}
    rounds = 1 if smoke else 5
    time_rows, accuracy_rows = [], []
    with tempfile.TemporaryDirectory() as folder:
        def write(name, text):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            return path
        targets = zelhost_programs(linux_bin, windows_bin)
        csv = os.path.join(folder, "run.csv")
        for target, program in targets:
            seconds = []
            for index, text in enumerate(models.values()):
                path = write("model%d.toml" % index, text)
                best = float("inf")
                for _ in range(rounds):
                    match = re.search(r"model time in ([\d.]+) s", run(program + [path, "--csv", csv]))
                    best = min(best, float(match.group(1)))
                seconds.append(best)
            time_rows.append([target, "%.3f" % seconds[0], "%.3f" % seconds[1], "%.2f" % (seconds[1] / seconds[0]),
                              "<= 2: " + met(seconds[1] <= 2 * seconds[0])])
        # Accuracy at the default tolerance against a run converged far below it, Linux.
        zelhost = [os.path.join(linux_bin, "zelhost")]
        for name, text in models.items():
            runs = []
            for tolerance in (None, 1e-9):
                model = text if tolerance is None else text.replace("[run]\n", "[run]\ntolerance = %g\n" % tolerance, 1)
                out = os.path.join(folder, "accuracy%d.csv" % len(runs))
                run(zelhost + [write("accuracy.toml", model), "--csv", out])
                runs.append(csv_columns(out))
            header = open(out).readline()
            columns = header.count("T(")
            switched = sum(1 for a, b in zip(*runs) if a[1 + columns:] != b[1 + columns:])
            error = largest_temperature_difference(runs[0], runs[1], columns)
            accuracy_rows.append([name, "%.4f" % error, str(switched), "<= 0.01 K: " + met(error <= 0.01)])
    bench = [os.path.join(linux_bin, "zelhost_solver_bench")] + (["--smoke"] if smoke else [])
    chains = ["### Linux\n\n" + run(bench)]
    if windows_bin:
        chains.append("### Windows (Wine)\n\n" + run([os.environ.get("WINE", "/usr/lib/wine/wine64"),
                                                      os.path.join(windows_bin, "zelhost_solver_bench.exe")]
                                                     + (["--smoke"] if smoke else [])))
    return ("## The stand-in host's solver\n\n"
            "Stiffness: zelhost's own timing of the example plate's 90 minutes (540 output steps, the "
            "library's heater control included), best of %d, with and without a 1e-5 J/K sensor glued "
            "to it by 0.01 W/K:\n\n" % rounds
            + table(["target", "plate (s)", "with the sensor (s)", "ratio", "goal"], time_rows)
            + "\nAccuracy at the default tolerance: the largest difference of any CSV temperature from "
            "a run at tolerance 1e-9 K, and the output times where the heater loads differ:\n\n"
            + table(["model", "largest error (K)", "rows with other loads", "goal"], accuracy_rows)
            + "\nGenerated chains (`zelhost_solver_bench`, no module):\n\n" + "\n".join(chains))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True, help="the Linux build's bin folder")
    parser.add_argument("--windows", help="the Windows build's bin folder")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    baselines = dict(line.split() for line in
                     run([os.path.join(args.linux, "zelopen_bench"), "--baselines"]).splitlines())
    counts = count_instructions(args.linux, args.smoke)
    report = [forwarding_section(counts, baselines), user1_section(counts), pairs_section(counts, baselines)]
    times = google_benchmark_times(args.linux, args.smoke)
    report.append(times_section("Wall clock, Linux (Google Benchmark, median of 5)", times, baselines))
    if args.windows:
        report.append(times_section("Wall clock, Windows under Wine (the benchmark host's clock, best of 5)",
                                    windows_times(args.windows, args.smoke), baselines))
    report.append(zelhost_section(args.linux, args.windows, args.smoke))
    report.append(zelhost_entities_section(args.linux, args.windows, args.smoke))
    report.append(solver_section(args.linux, args.windows, root, args.smoke))
    report.append(sizes_section(args.linux, args.windows))
    report.append(heap_section(args.linux, root))
    print("\n".join(report))


if __name__ == "__main__":
    main()
