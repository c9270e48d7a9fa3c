#!/usr/bin/env python3
"""What a sweep costs beyond its cases' runs, as Markdown (the sweep section of BENCHMARKS.md).

    sweep_bench.py --zelhost build/linux/bin/zelhost [--cases 200] [--jobs N] [--slurm 1000]

- per case: zelhost's process start (--version), start + module load + model read (--check
  of the plate) and a whole run of the plate, each the median of 20;
- the plate in CASES cases (its sink from -60 degC in steps of 0.1 K), one at a time and
  then JOBS at a time (default: every core): the goal is a wall time of at most
  1.3 x (the single runs' sum / cores) + one case;
- with --slurm N (as root, with slurm-wlm and munge): N cases through the single-node
  cluster of scripts/slurm-cluster, the time zelhost then takes to merge the summary
  (goal: under a second), and whether that summary is the local run's, timing aside.
"""

import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLATE = os.path.join(ROOT, "models", "plate", "model.toml")


def seconds(command, repeat=1, **kwargs):
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def write_sweep(folder, name, cases):
    values = ", ".join(f"{-60 + 0.1 * i:.1f}" for i in range(cases))
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f'model = "{PLATE}"\n[grid]\n"boundary.sink.temperature" = [{values}]\n')
    return path


def summary_without_times(folder):
    with open(os.path.join(folder, "summary.csv")) as f:
        return [row[:-1] for row in csv.reader(f)]


def case_seconds(folder):
    with open(os.path.join(folder, "summary.csv")) as f:
        return [float(row["seconds"]) for row in csv.DictReader(f)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zelhost", required=True)
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--slurm", type=int, default=0, metavar="N")
    args = parser.parse_args()
    zelhost = os.path.abspath(args.zelhost)
    work = tempfile.mkdtemp(prefix="zelopen-sweep-bench-")
    try:
        csv_file = os.path.join(work, "plate.csv")
        start = seconds([zelhost, "--version"], 20)
        check = seconds([zelhost, "--check", PLATE], 20)
        run = seconds([zelhost, "--quiet", "--csv", csv_file, PLATE], 20)
        print("| per case | median of 20 |")
        print("|---|---|")
        print(f"| process start (`zelhost --version`) | {start * 1000:.1f} ms |")
        print(f"| start, module load, model read (`--check` of the plate) | {check * 1000:.1f} ms |")
        print(f"| a whole run of the plate | {run * 1000:.1f} ms |")

        sweep = write_sweep(work, "plate.toml", args.cases)
        one_at_a_time = os.path.join(work, "one")
        wall_one = seconds([zelhost, "sweep", "-j", "1", "--quiet", "--out", one_at_a_time, sweep])
        singles = case_seconds(one_at_a_time)
        parallel = os.path.join(work, "parallel")
        wall = seconds([zelhost, "sweep", "-j", str(args.jobs), "--quiet", "--out", parallel, sweep])
        goal = 1.3 * sum(singles) / args.jobs + max(singles)
        print()
        print(f"| {args.cases} cases of the plate | |")
        print("|---|---|")
        print(f"| one at a time: wall time; sum of the cases' own times | {wall_one:.2f} s; {sum(singles):.2f} s |")
        print(f"| sweep overhead per case, one at a time | {(wall_one - sum(singles)) / args.cases * 1000:.1f} ms |")
        print(f"| {args.jobs} at a time: wall time | {wall:.2f} s |")
        print(f"| goal: 1.3 x sum / {args.jobs} + the longest case | {goal:.2f} s: "
              f"**{'met' if wall <= goal else 'missed'}** |")
        print(f"| summaries alike, timing aside | {summary_without_times(one_at_a_time) == summary_without_times(parallel)} |")

        if args.slurm:
            cluster = os.path.join(work, "cluster")
            subprocess.run([os.path.join(ROOT, "scripts", "slurm-cluster"), "start", cluster], check=True,
                           stdout=subprocess.DEVNULL)
            try:
                env = dict(os.environ, SLURM_CONF=os.path.join(cluster, "slurm.conf"))
                sweep = write_sweep(work, "slurm.toml", args.slurm)
                local = os.path.join(work, "slurm-local")
                seconds([zelhost, "sweep", "-j", str(args.jobs), "--quiet", "--out", local, sweep])
                through = os.path.join(work, "slurm")
                per_task = max(1, args.slurm // 50)
                wall_slurm = seconds([zelhost, "sweep", "--slurm", "--cases-per-task", str(per_task), "--quiet",
                                      "--out", through, sweep], env=env)
                # Every case has its result now: what is left is reading them and merging.
                merge = seconds([zelhost, "sweep", "--quiet", "--out", through, sweep], 5)
                print()
                print(f"| {args.slurm} cases through Slurm ({per_task} per task) | |")
                print("|---|---|")
                print(f"| submitted, run and merged | {wall_slurm:.2f} s |")
                print(f"| merging the summary (median of 5) | {merge:.3f} s: **{'met' if merge < 1 else 'missed'}** |")
                print(f"| summary equals the local run's, timing aside | "
                      f"{summary_without_times(local) == summary_without_times(through)} |")
            finally:
                subprocess.run([os.path.join(ROOT, "scripts", "slurm-cluster"), "stop", cluster], check=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
