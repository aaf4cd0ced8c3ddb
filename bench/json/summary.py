#!/usr/bin/env python3
"""Prints the summary table of a JSON benchmark run from the files that run.sh left in the
results directory: the printers' commands (printers.txt), hyperfine exports
(times-CASE-ROUND.json, CASE being the size in MB, with "-shuffled" for a reply whose keys come
shuffled), peak memory (memory-MB-NAME.txt, in KB), callgrind outputs (callgrind-NAME.out,
callgrind-NAME-shuffled.out) and the in-process benchmark (perftest.json).

Throughput is reply bytes / median wall time of all runs, 1 MB = 10^6 bytes. "vs base" is the
median time of the other revori (run.sh --against) divided by the printer's: above 1 is faster
than it. "vs floor" is the floor's median time divided by the printer's: the share of the
floor's throughput that the printer reaches. The per-round figures take each round's own
medians, so a noisy round shows as one outlier. "CPU" is the printer's own user and system time
per run (the median of the rounds' means): on a busy machine the wall time also holds the time
spent waiting for a core."""

import glob
import json
import os
import re
import statistics
import sys

PRINTERS = ["ours", "base", "floor"]
# The printers that the others are compared with, each in a column "vs NAME" of its own.
REFERENCES = ["base", "floor"]


def read_sizes(results):
    """{case: reply bytes}, the cases ordered by key order, then size."""
    sizes = {}
    with open(os.path.join(results, "sizes.txt")) as f:
        for line in f:
            case, size = line.split()
            sizes[case] = int(size)
    return dict(sorted(sizes.items(), key=lambda item: (item[0].endswith("-shuffled"), item[1])))


def fixed(sizes):
    return {case: size for case, size in sizes.items() if not case.endswith("-shuffled")}


def shuffled(sizes):
    return {case: size for case, size in sizes.items() if case.endswith("-shuffled")}


def read_times(results, case):
    """{round: {printer: (wall seconds of each run, mean CPU seconds per run)}} for one case."""
    rounds = {}
    for path in glob.glob(os.path.join(results, f"times-{case}-[0-9]*.json")):
        number = int(re.search(r"-(\d+)\.json$", path).group(1))
        with open(path) as f:
            for result in json.load(f)["results"]:
                cpu = result["user"] + result["system"]
                rounds.setdefault(number, {})[result["command"]] = (result["times"], cpu)
    return rounds


def throughput_table(case, size, rounds):
    runs = {}
    cpu = {}
    for per_printer in rounds.values():
        for name, (times, cpu_seconds) in per_printer.items():
            runs.setdefault(name, []).extend(times)
            cpu.setdefault(name, []).append(cpu_seconds)
    if not runs:
        return []
    medians = {name: statistics.median(times) for name, times in runs.items()}
    references = [ref for ref in REFERENCES if ref in medians]
    lines = [
        f"{size / 1e6:.1f} MB reply{', keys shuffled' if case.endswith('-shuffled') else ''},"
        f" {len(rounds)} alternating rounds, whole processes:",
        f"  {'printer':<10} {'MB/s':>8} {'median':>10}"
        + "".join(f" {'vs ' + ref:>9}" for ref in references)
        + f" {'runs':>5} {'CPU':>10}",
    ]
    for name in PRINTERS:
        if name not in medians:
            continue
        lines.append(
            f"  {name:<10} {size / 1e6 / medians[name]:>8.1f} {medians[name] * 1000:>8.1f}ms"
            + "".join(f" {medians[ref] / medians[name]:>8.2f}x" for ref in references)
            + f" {len(runs[name]):>5} {statistics.median(cpu[name]) * 1000:>8.1f}ms"
        )
    for ref in references:
        per_round = [
            statistics.median(r[ref][0]) / statistics.median(r["ours"][0])
            for _, r in sorted(rounds.items())
            if "ours" in r and ref in r
        ]
        if per_round:
            lines.append(
                f"  ours vs {ref} per round: "
                + " ".join(f"{x:.2f}" for x in per_round)
                + f" (median {statistics.median(per_round):.2f})"
            )
    return lines


def memory_lines(results, case, size):
    lines = []
    for name in PRINTERS:
        path = os.path.join(results, f"memory-{case}-{name}.txt")
        if not os.path.exists(path):
            continue
        with open(path) as f:
            kilobytes = int(f.read().split()[-1])
        lines.append(
            f"  {name:<10} {kilobytes / 1024:>8.1f} MiB  {kilobytes * 1024 / size:>5.2f} x reply"
        )
    if lines:
        lines.insert(0, f"Peak memory (maximum resident set) on the {size / 1e6:.1f} MB reply:")
    return lines


def instruction_lines(results, size, suffix=""):
    lines = []
    for name in PRINTERS:
        path = os.path.join(results, f"callgrind-{name}{suffix}.out")
        if not os.path.exists(path):
            continue
        total = None
        with open(path) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    total = int(line.split()[1])
        if total is not None:
            lines.append(f"  {name:<10} {total / size:>8.1f} per byte  ({total:,} in all)")
    if lines:
        keys = ", keys shuffled" if suffix else ""
        lines.insert(0, f"Instructions (callgrind Ir) on the {size / 1e6:.1f} MB reply{keys}:")
    return lines


def perftest_lines(results):
    path = os.path.join(results, "perftest.json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    lines = ["revori's JSON library in process (MB of reply text per second):"]
    for b in benchmarks:
        name = b["name"].replace("/real_time", "")
        if b.get("error_occurred"):
            lines.append(f"  {name:<24} error: {b.get('error_message', '')}")
            continue
        lines.append(f"  {name:<24} {b['MB']:>8.1f} MB/s  {b['real_time']:>8.2f} {b['time_unit']}")
    return lines


def main():
    results = sys.argv[1]
    sizes = read_sizes(results)
    sections = []
    with open(os.path.join(results, "printers.txt")) as f:
        sections.append(["Printers:"] + [f"  {line.rstrip()}" for line in f])
    for case, size in sizes.items():
        table = throughput_table(case, size, read_times(results, case))
        if table:
            sections.append(table)
    for case, size in fixed(sizes).items():
        sections.append(memory_lines(results, case, size))
    sections.append(instruction_lines(results, min(fixed(sizes).values())))
    if shuffled(sizes):
        sections.append(instruction_lines(results, min(shuffled(sizes).values()), "-shuffled"))
    sections.append(perftest_lines(results))
    print("\n\n".join("\n".join(s) for s in sections if s))


if __name__ == "__main__":
    main()
