"""Only the main interpreter may import the package. A legacy sub-interpreter
(the kind embedders make, which CPython lets past the module's slot) gets
ImportError before the module fills a process-wide cache or takes a dict
watcher id, whichever interpreter imports first; the main interpreter's
validators then answer as they would have without it.

Each scenario runs in a child interpreter, as what a sub-interpreter leaves
behind lasts for the rest of its process."""

import ast

import pytest
from child_process import run_child

pytest.importorskip("_testcapi")

REFUSAL = "ImportError: tessolin supports only the main interpreter; it cannot be imported in a sub-interpreter"


# Run by the sub-interpreter, with {fd} the pipe it reports on. It holds a
# dict watcher id of its own while it imports: the id that the module holds
# in the main interpreter when that imported first. It imports twice, so
# that a failed first import leaves nothing that lets the second through; an
# import that got through is used as an embedder would, which fills whatever
# it fills.
SUB = """
import os, _testcapi
watcher = _testcapi.add_dict_watcher(0)
outcomes = []
for _ in range(2):
    try:
        import tessolin
    except ImportError as error:
        outcomes.append(f"ImportError: {{error}}")
    else:
        outcomes.append("imported")
        tessolin.Validator(list[int]).is_valid([1])
        tessolin.Validator({{"a": int}}).validate({{"a": 1}})
_testcapi.clear_dict_watcher(watcher)
os.write({fd}, repr(outcomes).encode())
"""

CHILD = """
import os, sys, _testcapi
from typing import Annotated
from annotated_types import Predicate

SUB = {sub!r}
if sys.argv[1] == "main first":
    import tessolin
read_end, write_end = os.pipe()
status = _testcapi.run_in_subinterp(SUB.format(fd=write_end))
os.close(write_end)
with os.fdopen(read_end) as pipe:
    outcomes = eval(pipe.read() or "[]")
if sys.argv[1] == "sub-interpreter first":
    # This interpreter takes the ids that the sub-interpreter and the module
    # there took or would have taken, so that an id left over from there
    # names another owner's watcher here.
    held = [_testcapi.add_dict_watcher(0) for _ in range(2)]

from tessolin import ValidationError, Validator

def codes(v, value):
    try:
        v.validate(value)
    except ValidationError as error:
        return [(e["code"], e["path"]) for e in error.errors]
    return []

# The predicate replaces "f1" of the dict being checked by `new`, which the
# record must then read again.
current = {{}}
def change(value):
    current["f1"] = new
    return True

ints = Validator(list[int])
record = Validator({{"f0": Annotated[int, Predicate(change)], "f1": int}})
answers = [ints.is_valid([1, 2]), ints.is_valid(["a"]), codes(ints, ["a"])]
for new in ("bad", 2):
    current = {{"f0": 0, "f1": 1}}
    answers.append(record.is_valid(current))
    current = {{"f0": 0, "f1": 1}}
    answers.append(codes(record, current))
print(repr((status, outcomes, answers)))
"""

SPOILED = [("int_type", ("f1",))]
ANSWERS = [True, False, [("int_type", (0,))], False, SPOILED, True, []]


@pytest.mark.parametrize("order", ["sub-interpreter first", "main first"])
def test_sub_interpreter_refused_and_main_unharmed(order):
    result = run_child(CHILD.format(sub=SUB), order)
    assert result.returncode == 0, result.stderr
    status, outcomes, answers = ast.literal_eval(result.stdout.splitlines()[-1])
    assert (status, outcomes) == (0, [REFUSAL, REFUSAL]), result.stderr
    assert answers == ANSWERS
