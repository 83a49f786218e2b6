"""A check's dict watch against C stacks that go away under it: a greenlet
switched out inside a predicate (its stack slice copied away, the addresses
reused by the next greenlet), and a thread lost to fork() while it waits in a
predicate (the child's new threads reuse its stack). The watches still
working must see their dicts change, and those whose stacks went must leave
no trace that a later check or a change of a dict trips over.

Each scenario runs in a child interpreter with a timeout, so a hang or a
crash fails its test rather than stopping the run."""

import ctypes
import os
from typing import Annotated

import pytest
from annotated_types import Predicate
from child_process import child_env, run_child

from tessolin import ValidationError, Validator

def codes_of(v, data):
    try:
        v.validate(data)
    except ValidationError as error:
        return [(e["code"], e["path"]) for e in error.errors]
    return []


def outcome(call, v, data):
    return v.is_valid(data) if call == "is_valid" else codes_of(v, data)


def expected_outcome(call, codes):
    return codes == [] if call == "is_valid" else codes


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def through_c(depth):
    # Each level is a C call (map's next) that calls back into Python.
    return 0 if depth == 0 else 1 + sum(map(through_c, [depth - 1]))


# --- greenlets --------------------------------------------------------------

# The changes the hub makes to the suspended checks' dicts, by index, and the
# codes each check then reports; the dict left alone stays valid.
CHANGES = {0: lambda d: d.update(b="bad"), 2: lambda d: d.pop("c")}
SUSPENDED_CODES = [[("int_type", ("b",))], [], [("missing_key", ("c",))]]


def hub_checks_its_own(call, times):
    # Run on the hub, over the addresses the suspended checks' stacks held:
    # each check's predicate spoils the dict it is checking.
    current = {}

    def spoil(value):
        current["f1"] = "bad"
        return True

    w = Validator({"f0": Annotated[int, Predicate(spoil)], "f1": int})
    for _ in range(times):
        current = {"f0": 0, "f1": 1}
        assert outcome(call, w, current) == expected_outcome(call, [("int_type", ("f1",))])


def main_stack():
    """The main thread's stack as far as it may grow: (lowest address, size)."""
    import resource

    with open("/proc/self/maps") as maps:
        high = next(int(line.split()[0].split("-")[1], 16) for line in maps if line.rstrip().endswith("[stack]"))
    size = resource.getrlimit(resource.RLIMIT_STACK)[0]
    size = 8 << 20 if size == resource.RLIM_INFINITY else size
    return high - size, size


def stack_settler():
    """Under AddressSanitizer, a function that clears what it knows of the
    main thread's stack, to call after each greenlet switch: a switch copies
    stack slices to and from the heap without telling it, so the redzones it
    marked for frames that ran there before no longer match the frames there
    now, and frames entered later mark their own. Elsewhere, one that does
    nothing."""
    unpoison = getattr(ctypes.CDLL(None), "__asan_unpoison_memory_region", None)
    if unpoison is None:
        return lambda: None
    low, size = main_stack()
    return lambda: unpoison(ctypes.c_void_p(low), ctypes.c_size_t(size))


def suspended_checks(call, hub_checks=0, hub_work=None, order=(0, 1, 2), killed=()):
    """Three greenlets stop inside one record's predicate, each checking its
    own dict; the hub checks records of its own, does `hub_work` (C
    recursion over the suspended stacks' addresses), changes two of the
    dicts and resumes the checks in `order`, throwing into those `killed`."""
    import greenlet

    settle_stack = stack_settler()
    hub = greenlet.getcurrent()
    stopped = set()

    def pause(value):
        # Once per greenlet: a report walk calls the predicate again.
        me = greenlet.getcurrent()
        if me not in stopped:
            stopped.add(me)
            answer = hub.switch()
            settle_stack()
            return answer
        return True

    v = Validator({"a": Annotated[int, Predicate(pause)], "b": int, "c": str})
    dicts = [{"a": 1, "b": 2, "c": "x"} for _ in range(3)]
    results = [None] * 3

    def check(i):
        results[i] = outcome(call, v, dicts[i])

    lets = [greenlet.greenlet(lambda i=i: check(i)) for i in range(3)]
    for g in lets:
        g.switch()
        settle_stack()
    assert results == [None] * 3 and len(stopped) == 3

    hub_checks_its_own(call, hub_checks)
    if hub_work is not None:
        hub_work()
    for i, change in CHANGES.items():
        change(dicts[i])
    for i in order:
        if i in killed:
            lets[i].throw(greenlet.GreenletExit)
            settle_stack()
        else:
            assert lets[i].switch(True) is None
            settle_stack()
        assert lets[i].dead

    expected = [None if i in killed else expected_outcome(call, codes) for i, codes in enumerate(SUSPENDED_CODES)]
    assert results == expected
    # The ended checks left nothing behind: a dict that was watched changes
    # harmlessly, and the hub's checks still see their dicts change.
    for d in dicts:
        d["b"] = "again"
    hub_checks_its_own(call, 2)


SUSPENDED_CASES = {
    "hub checks its own records": dict(hub_checks=4),
    "hub recurses through repr 50 deep": dict(hub_work=lambda: repr(nested(50))),
    "hub recurses through repr 400 deep": dict(hub_work=lambda: repr(nested(400))),
    "hub recurses through C calls": dict(hub_work=lambda: through_c(150)),
    "hub checks and recurses, resumed in reverse": dict(
        hub_checks=4, hub_work=lambda: repr(nested(200)), order=(2, 1, 0)
    ),
    "middle check killed": dict(hub_checks=4, hub_work=lambda: repr(nested(100)), order=(1, 0, 2), killed=(1,)),
}


SUSPENDED_SCRIPT = """
import faulthandler, sys, test_watch_lifetimes as t
from child_process import HANG
faulthandler.dump_traceback_later(HANG, exit=True)
t.suspended_checks(sys.argv[2], **t.SUSPENDED_CASES[sys.argv[1]])
"""


@pytest.fixture(scope="module")
def greenlet_env(tmp_path_factory):
    pytest.importorskip("greenlet")
    env = child_env()
    if "libasan" in env.get("LD_PRELOAD", ""):
        # A switch copies a C stack slice, its frames' redzones and all, to
        # and from the heap with memcpy, whose range check reports that
        # (settle_stack clears the marks the copy leaves behind). Loads and
        # stores compiled with the sanitizer keep their checks.
        rules = tmp_path_factory.mktemp("asan") / "greenlet.supp"
        rules.write_text("interceptor_name:memcpy\n")
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), f"suppressions={rules}"]))
    return env


@pytest.mark.parametrize("call", ["is_valid", "validate"])
@pytest.mark.parametrize("case", SUSPENDED_CASES)
def test_checks_suspended_in_greenlets_see_their_dicts_change(case, call, greenlet_env):
    result = run_child(SUSPENDED_SCRIPT, case, call, env=greenlet_env)
    assert result.returncode == 0, result.stdout + result.stderr


# --- fork -------------------------------------------------------------------

# A thread waits in a predicate while the main thread forks. The child's
# threads take the lost thread's stack; after each, the main thread checks a
# record whose predicate spoils its dict, then changes the dict the lost
# thread was checking. Exit codes: 0 all right, 1 a spoiled record passed,
# 2 an exception; the forking process prints the child's end and passes its
# code on (100 + the signal number for a signal), or exits with 3 when its
# own waiting check answered wrong. A child that hangs is ended by SIGALRM:
# no timeout reaches a grandchild.
FORK_SCRIPT = r"""
import os, signal, sys, threading, traceback, warnings
from typing import Annotated
from annotated_types import Predicate
from tessolin import Validator
from child_process import HANG
from test_watch_lifetimes import nested

waiting, release = threading.Event(), threading.Event()

def wait(value):
    waiting.set()
    release.wait()
    return True

lost = {"a": 1, "b": 2}
held = Validator({"a": Annotated[int, Predicate(wait)], "b": int})
answers = []
thread = threading.Thread(target=lambda: answers.append(held.is_valid(lost)))
thread.start()
waiting.wait()

current = {}

def spoil(value):
    current["b"] = "bad"
    return True

spoiling = Validator({"a": Annotated[int, Predicate(spoil)], "b": int})

def spoiled_record_fails():
    global current
    current = {"a": 1, "b": 2}
    return not spoiling.is_valid(current)

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    pid = os.fork()
if pid == 0:
    signal.alarm(HANG)
    code = 0
    try:
        for depth in (50, 400, 120, 250):
            t = threading.Thread(target=repr, args=(nested(depth),))
            t.start()
            t.join()
            if not spoiled_record_fails():
                code = 1
        lost["b"] = "changed in the child"
        if not spoiled_record_fails():
            code = 1
    except BaseException:
        traceback.print_exc()
        code = 2
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)

release.set()
thread.join()
status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
print("child:", f"exit {status}" if status >= 0 else f"signal {-status}")
if answers != [True]:
    print("the forking process's own check answered", answers)
    sys.exit(3)
sys.exit(status if status >= 0 else 100 - status)
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork()")
def test_a_check_lost_to_fork_leaves_the_childs_checks_working():
    result = run_child(FORK_SCRIPT)
    assert result.returncode == 0, result.stdout + result.stderr
