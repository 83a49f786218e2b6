"""Instructions per call of benchmark rows, counted by callgrind, which
gives the same count on any machine: each row runs twice under callgrind,
n and 2n times, and the difference is divided by n.

    PYTHONPATH=python .venv/bin/python bench/count_instructions.py BENCH ROWTEXT \\
        [--module path/to/_tessolin*.so ...] [--calls n]

BENCH is a benchmark file of this folder with a `cases(module)` function;
every row whose name holds ROWTEXT is counted, on each --module (default:
the module `tessolin` imports)."""

import argparse
import importlib
import inspect
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).parent


def run_row(bench, row, module_path, calls):
    sys.path.insert(0, str(HERE))
    from builds import load

    if module_path:
        module = load(module_path, "counted")
    else:
        from tessolin import _tessolin as module
    make = importlib.import_module(bench).cases
    # Benchmarks that can build one row alone do, so that callgrind runs
    # no more than it counts.
    table = make(module, lambda name: name == row) if "keep" in inspect.signature(make).parameters else make(module)
    fn = table[row]
    fn()
    for _ in range(calls):
        fn()


def count(bench, row, module_path, calls):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        env = {**os.environ, "PYTHONHASHSEED": "0"}
        cmd = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, __file__,
               "--run", bench, row, "--calls", str(calls)] + (["--module", module_path] if module_path else [])
        result = subprocess.run(cmd, capture_output=True, text=True, env=env)
        match = re.search(r"Collected : (\d+)", result.stderr)
        if not match:
            raise SystemExit(result.stderr[-2000:])
        return int(match.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("rows")
    parser.add_argument("--module", action="append", default=[])
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--run", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    bench = args.bench.removesuffix(".py")
    if args.run:
        run_row(bench, args.rows, args.module[0] if args.module else None, args.calls)
        return
    sys.path.insert(0, str(HERE))
    from tessolin import _tessolin

    names = [r for r in importlib.import_module(bench).cases(_tessolin) if args.rows in r]
    modules = args.module or [None]
    print(f"{'row':72} " + " ".join(f"{pathlib.Path(m).parent.name if m else 'this build':>14}" for m in modules))
    for row in names:
        cells = []
        for m in modules:
            once = count(bench, row, m, args.calls)
            twice = count(bench, row, m, 2 * args.calls)
            cells.append(f"{(twice - once) / args.calls:14.0f}")
        print(f"{row:72} " + " ".join(cells), flush=True)


if __name__ == "__main__":
    main()
