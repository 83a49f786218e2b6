"""Times a benchmark of this folder with each build of the module in a
process of its own, the builds taking turns round by round, each process
pinned to one CPU where the machine allows it; prints the best time of each
row per build and the ratios to the first build.

    PYTHONPATH=python .venv/bin/python bench/separate_processes.py BENCH \\
        path/to/_tessolin*.so [path/to/other/_tessolin*.so ...] [--rounds n] [--rows text] [--cpu n]
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).parent
ROW = re.compile(r"^(.*?)\s+(\d+)\s*$")


def run_once(bench, module, rows, cpu):
    cmd = [sys.executable, str(HERE / bench), "--module", module, "--quick"] + (["--rows", rows] if rows else [])
    if cpu is not None and hasattr(os, "sched_setaffinity"):
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    times = {}
    for line in out.splitlines():
        match = ROW.match(line)
        if match and not line.startswith("case"):
            times[match.group(1).strip()] = int(match.group(2))
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("modules", nargs="+")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--rows")
    parser.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    args = parser.parse_args()
    best = [{} for _ in args.modules]
    for _ in range(args.rounds):
        for i, module in enumerate(args.modules):
            for row, ns in run_once(args.bench, module, args.rows, args.cpu).items():
                best[i][row] = min(ns, best[i].get(row, ns))
    names = [pathlib.Path(m).parent.name for m in args.modules]
    print(f"{'row (ns, best of ' + str(args.rounds) + ')':72} " + " ".join(f"{n:>10}" for n in names)
          + "".join(f" {'÷' + n:>10}" for n in names[1:]))
    for row in best[0]:
        cells = [best[i].get(row) for i in range(len(args.modules))]
        text = " ".join(f"{c:10d}" if c else f"{'-':>10}" for c in cells)
        ratios = "".join(f" {cells[0] / c:10.2f}" if c else f" {'-':>10}" for c in cells[1:])
        print(f"{row:72} {text}{ratios}")


if __name__ == "__main__":
    main()
