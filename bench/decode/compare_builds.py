#!/usr/bin/env python3
"""Compares the decode benchmark of two builds on a shared machine.

A change of a few per cent drowns in the load of other tenants when each
build is measured once: this runs both builds' decode_bench in alternating
rounds (the order swapped every round), pinned to one processor, and prints
for each benchmark the minimum and the median time of each build and their
ratios. Below 1: the second build is faster.

usage: bench/decode/compare_builds.py BASE_BUILD NEW_BUILD [--data DIR]
                                      [--filter REGEX] [--rounds N] [--cpu N]

The data folder defaults to NEW_BUILD/bench-data (made by bench/decode/run.sh).
"""

import argparse
import collections
import os
import re
import subprocess
import sys


def run_once(bench, data, pattern, cpu):
    command = [bench, "--data", data, "--benchmark_filter=" + pattern, "--benchmark_repetitions=3",
               "--benchmark_min_time=0.1", "--benchmark_color=false"]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    output = re.sub(r"\x1b\[[0-9;]*m", "", output)
    times = collections.defaultdict(list)
    for line in output.splitlines():
        # Single repetitions only: the aggregate rows carry a suffix.
        match = re.match(r"^(\S+/\S+?)\s+([\d.]+) ms", line)
        if match and not re.search(r"_(mean|median|stddev|cv)$", match.group(1)):
            times[match.group(1)].append(float(match.group(2)))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--data")
    parser.add_argument("--filter", default="ours-decode")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--cpu", type=int, default=None, help="processor to pin to (taskset)")
    args = parser.parse_args()

    builds = [("base", os.path.join(args.base, "bench/decode/decode_bench")),
              ("new", os.path.join(args.new, "bench/decode/decode_bench"))]
    data = args.data or os.path.join(args.new, "bench-data")
    for _, bench in builds:
        if not os.access(bench, os.X_OK):
            sys.exit(f"no decode_bench at {bench}")

    results = collections.defaultdict(list)
    for round_number in range(args.rounds):
        order = builds if round_number % 2 == 0 else list(reversed(builds))
        for name, bench in order:
            for benchmark, times in run_once(bench, data, args.filter, args.cpu).items():
                results[(benchmark, name)].extend(times)

    print(f"{'benchmark':28s} {'base min':>9s} {'base med':>9s} {'new min':>9s} {'new med':>9s} "
          f"{'new/base min':>13s} {'new/base med':>13s}   (ms)")
    for benchmark in sorted({key[0] for key in results}):
        base = sorted(results[(benchmark, "base")])
        new = sorted(results[(benchmark, "new")])
        if not base or not new:
            continue
        base_median = base[len(base) // 2]
        new_median = new[len(new) // 2]
        print(f"{benchmark:28s} {base[0]:9.3f} {base_median:9.3f} {new[0]:9.3f} {new_median:9.3f} "
              f"{new[0] / base[0]:13.3f} {new_median / base_median:13.3f}")


if __name__ == "__main__":
    main()
