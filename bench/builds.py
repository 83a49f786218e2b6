"""This build of the extension module against other builds of it, loaded
into the same process under names of their own and timed taking turns batch
by batch, so a busy machine slows them all alike."""

import argparse
import importlib.machinery
import importlib.util
import inspect

from timing import best_seconds

from tessolin import _tessolin as current


def load(path, name):
    """The extension module at `path`, under a name of its own."""
    loader = importlib.machinery.ExtensionFileLoader(f"{name}._tessolin", path)
    spec = importlib.util.spec_from_loader(f"{name}._tessolin", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def compare_builds(cases, width):
    """Times `cases(module)` (row name -> function) on this build and on each
    --baseline, prints a row per case and returns {row: seconds} of this
    build."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", action="append", default=[], help="another build's _tessolin shared object")
    parser.add_argument("--module", help="time this _tessolin shared object as this build (one build per process)")
    parser.add_argument("--rows", help="only the rows whose name holds this text")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    rounds, batch = (3, 0.02) if args.quick else (15, 0.05)
    builds = {"this build": load(args.module, "measured") if args.module else current}
    for i, path in enumerate(args.baseline):
        builds[f"baseline {i + 1}"] = load(path, f"baseline{i + 1}")
    def keep(row):
        return not args.rows or args.rows in row

    # Benchmarks that can build their rows one by one build only those timed.
    takes_keep = "keep" in inspect.signature(cases).parameters
    table = {name: cases(module, keep) if takes_keep else cases(module) for name, module in builds.items()}
    rows = [row for row in table["this build"] if keep(row)]
    fns = [table[b][r] for r in rows for b in builds]
    best_seconds(fns, 2, batch)  # warm-up: the first rows timed otherwise pay for it
    seconds = best_seconds(fns, rounds, batch)
    for i, path in enumerate(args.baseline):
        print(f"baseline {i + 1}: {path}")
    others = list(builds)[1:]
    header = f"{'case':{width}} " + " ".join(f"{b + ' (ns)':>16}" for b in builds)
    print(header + "".join(f"  this/{b:>10}" for b in others))
    for i, row in enumerate(rows):
        times = seconds[i * len(builds) : (i + 1) * len(builds)]
        cells = " ".join(f"{t * 1e9:16.0f}" for t in times)
        ratios = "".join(f"  {times[0] / t:15.2f}" for t in times[1:])
        print(f"{row:{width}} {cells}{ratios}")
    return dict(zip(rows, seconds[:: len(builds)]))
