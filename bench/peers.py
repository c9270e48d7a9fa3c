#!/usr/bin/env python3
"""zelhost beside CVODE and IDA (SUNDIALS, KLU) on the same generated networks.

For each network: a tight reference (CVODE, or IDA where the network has arithmetic
nodes), checked by a second method (IDA, or IDA at a tenth of the tolerance); then
zelhost at each tolerance measured, and each peer along a ladder of tolerances (its
work-precision curve). zelhost's time is set against the best peer's time at zelhost's
own max error, interpolated on the peer's curve (log-log). Every run is its own process
(bench/network_bench.cpp), so its peak memory is its own; times are the CPU time of the
solve (all sides run on one thread), which a machine shared with builds disturbs less
than the wall clock. Prints Markdown.

  peers.py --bin build/linux/bin --quick     every family at 1e3 nodes, 1e-3 K: a couple of minutes
  peers.py --bin build/linux/bin --full      1e3, 1e4, 1e5 nodes at 1e-2, 1e-3, 1e-4 K: hours
  peers.py --bin build/linux/bin --smoke     tiny networks: checks the chain, figures mean nothing

With --folder DIR the references and the peers' runs are kept there, and a later run with the
same folder measures only zelhost against them: the way to re-measure zelhost after a change.
"""
import argparse
import json
import math
import os
import resource
import subprocess
import sys
import tempfile

FAMILIES = {
    # name: (what, peers)
    "plate": ("2-D radiating plate", ("cvode", "ida")),
    "stiff_plate": ("the plate, 1 % of nodes at 1e-5 of the capacitance", ("cvode", "ida")),
    "chain": ("chain alternating capacitive and arithmetic nodes", ("ida",)),
    "enclosure": ("radiation enclosures of 100 surfaces, all to all", ("cvode", "ida")),
    "random": ("random geometric network, capacitances over 4 decades", ("cvode", "ida")),
}
PEER_NAMES = {"cvode": "CVODE", "ida": "IDA", "zelhost": "zelhost"}
REFERENCE_TOLERANCE = 1e-9  # K, unless --reference-tolerance
MEMORY_LIMIT = 8 << 30  # bytes of address space a run may take

ALL = tuple(FAMILIES)
SETS = {
    # (size, families) in turn, zelhost's tolerances, the peers' ladder, seconds a run may take
    "smoke": (((100, ALL),), (1e-3,), (1e-2, 1e-3, 1e-4), 60),
    "quick": (((1000, ALL), (10000, ("plate", "chain"))), (1e-3,), (1e-2, 1e-3, 1e-4, 1e-5, 1e-6), 120),
    "full": (((1000, ALL), (10000, ALL), (100000, ALL)), (1e-2, 1e-3, 1e-4),
             (1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7), 3600),
}


class Runner:
    def __init__(self, program, folder, time_limit):
        self.program, self.folder, self.time_limit = program, folder, time_limit

    def run(self, args):
        """One run's JSON record; a failed run has 'failure' set."""
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
        try:
            done = subprocess.run([self.program] + args, capture_output=True, text=True,
                                  timeout=self.time_limit, preexec_fn=limit)
        except subprocess.TimeoutExpired:
            return {"failure": "more than %d s" % self.time_limit}
        lines = done.stdout.strip().splitlines()
        if not lines:
            why = done.stderr.strip().splitlines()
            return {"failure": why[-1] if why else "exit status %d, no output" % done.returncode}
        return json.loads(lines[-1])

    def timed(self, args):
        """Short runs are repeated and the best time kept: the machine is shared."""
        record = self.run(args)
        if not record.get("failure") and record["seconds"] < 1.0:
            for _ in range(2):
                again = self.run(args)
                if not again.get("failure"):
                    record["seconds"] = min(record["seconds"], again["seconds"])
        return record


def reference(runner, family, size, tolerance=REFERENCE_TOLERANCE):
    """Writes the reference and returns (its path, the second method's largest difference, what that was)."""
    path = os.path.join(runner.folder, "%s-%d.ref" % (family, size))
    first = "ida" if family == "chain" else "cvode"
    made = runner.run([first, family, str(size), repr(tolerance), "--save", path])
    if made.get("failure"):
        sys.exit("%s %d: the reference run failed: %s" % (family, size, made["failure"]))
    # IDA, or where IDA cannot start at this tolerance (its initial condition's solve
    # fails on the stiff plate of 1e4 nodes), CVODE at a tenth of it.
    checks = [("ida", tolerance / 10 if family == "chain" else tolerance)]
    if first == "cvode":
        checks.append(("cvode", tolerance / 10))
    for second, check_tolerance in checks:
        check = runner.run([second, family, str(size), repr(check_tolerance), "--reference", path])
        if not check.get("failure"):
            break
    if check.get("failure"):
        sys.exit("%s %d: the reference's check failed: %s" % (family, size, check["failure"]))
    what = "%s %g K against %s %g K" % (PEER_NAMES[first], tolerance, PEER_NAMES[second], check_tolerance)
    return path, check["max_error"], what


def at_error(curve, error):
    """The peer's time at this max error, interpolated log-log on its curve [(error, seconds)],
    with '<' or '>' when the error lies outside the curve (then the time of its nearest end)."""
    points = sorted((e, s) for e, s in curve if e and e > 0)
    if not points:
        return None, ""
    if error <= points[0][0]:
        return points[0][1], ">" if error < points[0][0] else ""  # the peer never got as close: it would take longer
    if error >= points[-1][0]:
        return points[-1][1], "<" if error > points[-1][0] else ""  # the peer's loosest run is closer still
    for (e0, s0), (e1, s1) in zip(points, points[1:]):
        if e0 <= error <= e1:
            if e1 == e0:
                return min(s0, s1), ""
            w = (math.log(error) - math.log(e0)) / (math.log(e1) - math.log(e0))
            return math.exp(math.log(s0) + w * (math.log(s1) - math.log(s0))), ""
    return None, ""


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(out) + "\n"


def seconds_text(record):
    return record.get("failure") and "failed" or "%.3f" % record["seconds"]


def error_text(value):
    return "-" if value is None else "%.2e" % value


def measure(runner, family, size, tolerances, ladder, keep, reference_tolerance):
    # zelhost reads the model as its TOML file naming CSV tables of the entries, the form for
    # models this big; reading the same model as one TOML file is measured beside it.
    stem = os.path.join(runner.folder, "%s-%d" % (family, size))
    subprocess.run([runner.program, "write", family, str(size), stem + ".toml", "--tables"], check=True)
    subprocess.run([runner.program, "write", family, str(size), stem + "-whole.toml"], check=True)
    reading = {form: runner.run(["read", path]) for form, path in
               (("toml", stem + "-whole.toml"), ("tables", stem + ".toml"))}
    kept = stem + "-peers.json"
    if keep and os.path.exists(kept):
        with open(kept) as file:
            ref_check, ref_what, ladder, peers = json.load(file)
        ref = os.path.join(runner.folder, "%s-%d.ref" % (family, size))
    else:
        ref, ref_check, ref_what = reference(runner, family, size, reference_tolerance)
        peers = {p: [runner.timed([p, family, str(size), repr(t), "--reference", ref]) for t in ladder]
                 for p in FAMILIES[family][1]}
        if keep:
            with open(kept, "w") as file:
                json.dump([ref_check, ref_what, ladder, peers], file)
    zelhost = {t: runner.timed(["zelhost", stem + ".toml", repr(t), "--reference", ref]) for t in tolerances}
    for name in os.listdir(runner.folder):
        if not keep or not (name.endswith(".ref") or name.endswith("-peers.json")):
            os.remove(os.path.join(runner.folder, name))
    return {"zelhost": zelhost, "peers": peers, "reference": (ref_check, ref_what), "ladder": ladder,
            "reading": reading}


def comparison_rows(family, size, result):
    rows = []
    for tolerance, z in result["zelhost"].items():
        if z.get("failure"):
            rows.append([family, size, "%g" % tolerance, "failed: " + z["failure"]] + ["-"] * 8)
            continue
        best = None
        for peer, runs in result["peers"].items():
            curve = [(r["max_error"], r["seconds"]) for r in runs if not r.get("failure")]
            seconds, bound = at_error(curve, z["max_error"])
            if seconds is not None and (best is None or seconds < best[1]):
                best = (peer, seconds, bound)
        peak_peer = max((r["peak_mb"] for runs in result["peers"].values() for r in runs if not r.get("failure")),
                        default=None)
        if best:
            ratio = z["seconds"] / best[1]
            flip = {">": "<", "<": ">", "": ""}[best[2]]  # the peer's time bounded one way, the ratio the other
            ratio_text = "%s%.2f (%s)" % (flip, ratio, PEER_NAMES[best[0]])
            peer_text = "%s%.3f" % (best[2], best[1])
        else:
            ratio_text, peer_text = "-", "-"
        rows.append([family, z["nodes"], "%g" % tolerance, "%.3f" % z["seconds"], error_text(z["max_error"]),
                     z["steps"], z["factorizations"], peer_text, "**%s**" % ratio_text,
                     "%.0f / %s" % (z["peak_mb"], "-" if peak_peer is None else "%.0f" % peak_peer),
                     "%.2f" % z["read_seconds"]])
    return rows


def reading_row(family, size, result):
    def cells(record):
        if record.get("failure"):
            return ["failed: " + record["failure"], "-"]
        return ["%.2f" % record["read_seconds"], "%.0f" % record["peak_mb"]]
    peers = [r["peak_mb"] for runs in result["peers"].values() for r in runs if not r.get("failure")]
    return [family, size] + cells(result["reading"]["toml"]) + cells(result["reading"]["tables"]) + \
        ["%.0f" % max(peers) if peers else "-"]


def detail_rows(family, result):
    rows = []
    runs = [("zelhost", t, r) for t, r in result["zelhost"].items()]
    runs += [(p, t, r) for p, rs in result["peers"].items() for t, r in zip(result["ladder"], rs)]
    for solver, tolerance, r in runs:
        if r.get("failure"):
            rows.append([family, PEER_NAMES[solver], "%g" % tolerance, "failed: " + r["failure"], "", "", "", "", "", ""])
        else:
            rows.append([family, PEER_NAMES[solver], "%g" % tolerance, "%.3f" % r["seconds"],
                         error_text(r["max_error"]), r["steps"], r["rejected"], r["factorizations"],
                         r.get("iterations", "-"), "%.0f" % r["peak_mb"]])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="folder of network_bench")
    chosen = parser.add_mutually_exclusive_group()
    for name in SETS:
        chosen.add_argument("--" + name, dest="set", action="store_const", const=name)
    parser.add_argument("--families", nargs="+", choices=list(FAMILIES), help="only these")
    parser.add_argument("--sizes", nargs="+", type=int, help="only these")
    parser.add_argument("--tolerances", nargs="+", type=float, help="zelhost's tolerances, instead of the set's")
    parser.add_argument("--ladder", nargs="+", type=float, help="the peers' tolerances, instead of the set's")
    parser.add_argument("--reference-tolerance", type=float, default=REFERENCE_TOLERANCE,
                        help="the reference's tolerance, K (looser for the largest networks: hours at 1e-9)")
    parser.add_argument("--folder", help="keep references and the peers' runs here, and reuse them")
    args = parser.parse_args()
    cases, tolerances, ladder, time_limit = SETS[args.set or "quick"]
    tolerances, ladder = args.tolerances or tolerances, args.ladder or ladder
    if args.sizes:
        cases = [(size, families) for size, families in cases if size in args.sizes] or \
                [(size, ALL) for size in args.sizes]
    program = os.path.join(args.bin, "network_bench")
    if not os.path.exists(program):
        sys.exit("no %s: SUNDIALS or KLU was missing when it was built" % program)

    comparisons, details, references, readings = [], [], [], []
    with tempfile.TemporaryDirectory() as scratch:
        folder = args.folder or scratch
        os.makedirs(folder, exist_ok=True)
        runner = Runner(program, folder, time_limit)
        for size, families in cases:
            for family in families:
                if args.families and family not in args.families:
                    continue
                print("measuring %s, %d nodes" % (family, size), file=sys.stderr, flush=True)
                result = measure(runner, family, size, tolerances, ladder, bool(args.folder), args.reference_tolerance)
                comparisons += comparison_rows(family, size, result)
                details += detail_rows("%s %d" % (family, size), result)
                check, what = result["reference"]
                references.append([family, size, what, "%.1e" % check])
                readings.append(reading_row(family, size, result))

    print("### zelhost beside CVODE and IDA (KLU), 1800 s, outputs every 60 s\n")
    print("Times are CPU seconds of the solve. `ratio` is zelhost's time over the best peer's time at zelhost's max error, interpolated "
          "log-log on the peer's work-precision curve (`>`: the peer never got that close, `<`: even its "
          "loosest run was closer). Errors are the largest over every node and output time, against the "
          "reference. `peak MB` is zelhost's (reading its model file, in CSV tables, included) / the largest of the peers' "
          "runs (the model generated in memory).\n")
    print(table(["network", "nodes", "tolerance K", "zelhost s", "zelhost max error K", "steps",
                 "factorizations", "best peer s at that error", "ratio", "peak MB zelhost / peers",
                 "zelhost reading s"], comparisons))
    print("Reading the model alone (`network_bench read`, as `zelhost --check` does): as one TOML file, and "
          "as a TOML file naming CSV tables of its nodes, conductors, radiation couplings and loads, which is "
          "the form the runs above read. Peak MB of the process, against the largest of the peers' whole runs.\n")
    print(table(["network", "nodes", "TOML s", "TOML peak MB", "tables s", "tables peak MB", "peers' peak MB"],
                readings))
    print("Every run: CPU time of the solve (zelhost: without reading the model), max error, steps, rejected "
          "steps, factorizations (the peers: linear solver setups, each a KLU factorization), Newton iterations "
          "(each one evaluation of the flows and one solve), peak MB.\n")
    print(table(["network", "solver", "tolerance K", "s", "max error K", "steps", "rejected", "factorizations",
                 "iterations", "peak MB"], details))
    print("References: the first run, checked by the second; their largest difference bounds the "
          "reference's own error.\n")
    print(table(["network", "nodes", "reference against", "largest difference K"], references))


if __name__ == "__main__":
    main()
