"""Running a script in a child interpreter that imports the very build this
run imports (and the test modules), so that a crash or a hang there fails
the test that ran it rather than the run."""

import os
import subprocess
import sys

import pytest

import tessolin

# A child says where it hangs after HANG seconds (faulthandler); TIMEOUT
# stops one that cannot.
HANG = 15
TIMEOUT = 60


def child_env():
    package_root = os.path.dirname(os.path.dirname(tessolin.__file__))
    path = [package_root, os.path.dirname(os.path.abspath(__file__))]
    inherited = os.environ.get("PYTHONPATH")
    if inherited:
        path.append(inherited)
    return {**os.environ, "PYTHONPATH": os.pathsep.join(path)}


def run_child(script, *args, env=None):
    try:
        result = subprocess.run(
            [sys.executable, "-X", "faulthandler", "-c", script, *args],
            capture_output=True, text=True, timeout=TIMEOUT, env=env or child_env(),
        )
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"hung: no answer in {TIMEOUT} s\n{expired.stdout or ''}{expired.stderr or ''}")
    return result
