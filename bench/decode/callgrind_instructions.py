#!/usr/bin/env python3
"""Per-instruction counts of one function, beside its disassembly.

Reads a callgrind file made with --dump-instr=yes (and --branch-sim=yes for
the mispredicted column), sums the self cost of each instruction address of
the functions whose name contains FUNCTION, and prints them in address order
beside objdump's disassembly of BINARY: executions, mispredicted conditional
branches, instruction. The last line gives the totals.

usage: bench/decode/callgrind_instructions.py CALLGRIND_OUT BINARY FUNCTION

e.g. valgrind --tool=callgrind --branch-sim=yes --dump-instr=yes \\
         --callgrind-out-file=cg.out --collect-atstart=no \\
         --toggle-collect=kelmira_measured_decode \\
         build/speed-g/bench/decode/decode_bench --data DIR --once ours corpus
     bench/decode/callgrind_instructions.py cg.out \\
         build/speed-g/bench/decode/decode_bench 'runLzSymbols<false>'
"""

import collections
import re
import subprocess
import sys


def read_costs(path, function):
    costs = collections.defaultdict(lambda: [0, 0])
    events = []
    names = {}
    current = None
    address = 0
    after_calls = False
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("events:"):
            events = line.split()[1:]
            continue
        if line.startswith(("fn=", "cfn=")):
            m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if m and m.group(2):
                names[m.group(1)] = m.group(2)
            if line.startswith("fn="):
                current = names.get(m.group(1), "") if m else line[3:]
            continue
        if line.startswith("calls="):
            after_calls = True  # the next cost line is a call's inclusive cost
            continue
        m = re.match(r"^(0x[0-9a-f]+|[+-]\d+|\*)\s+\S+(.*)$", line)
        if not m:
            continue
        a = m.group(1)
        if a.startswith("0x"):
            address = int(a, 16)
        elif a[0] == "+":
            address += int(a[1:])
        elif a[0] == "-":
            address -= int(a[1:])
        if after_calls:
            after_calls = False
            continue
        if current is None or function not in current:
            continue
        values = [int(v) for v in m.group(2).split()]
        cost = costs[address]
        cost[0] += values[0] if values else 0
        if "Bcm" in events and events.index("Bcm") < len(values):
            cost[1] += values[events.index("Bcm")]
    return costs


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, binary, function = sys.argv[1:]
    costs = read_costs(path, function)
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", binary],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+(.*)$", line)
        if m and int(m.group(1), 16) in costs:
            executed, mispredicted = costs[int(m.group(1), 16)]
            print(f"{int(m.group(1), 16):8x} {executed:>11,} {mispredicted:>8,}  {m.group(2)}")
    print("total", sum(c[0] for c in costs.values()), "mispredicted",
          sum(c[1] for c in costs.values()))


if __name__ == "__main__":
    main()
