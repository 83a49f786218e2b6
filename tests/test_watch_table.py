"""The process's table of watched dicts against a set: entries found by
address through growth, removal by slot and the clearing of an emptied
table. A watch whose entry the table loses misses its dict's changes."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

t = pytest.importorskip("_tessolin_testing")

# (op, key): 0 finds or adds, 1 finds, 2 removes.
ops = st.lists(st.tuples(st.integers(0, 2), st.integers(0, 300)), max_size=600)


@settings(max_examples=300, deadline=None)
@given(ops=ops)
def test_table_answers_as_a_set(ops):
    held, expected = set(), []
    for op, key in ops:
        expected.append(key in held)
        if op == 0:
            held.add(key)
        elif op == 2:
            held.discard(key)
    assert t.watch_table_run(ops) == expected


def test_table_grows_past_its_first_size_with_holes_left_by_removals():
    # 200 keys in, every third out, then the rest looked up and taken out:
    # the table grows twice with removed slots among the live ones.
    ops = [(0, k) for k in range(200)] + [(2, k) for k in range(0, 200, 3)]
    ops += [(1, k) for k in range(200)] + [(2, k) for k in range(200)] + [(1, k) for k in range(200)]
    answers = t.watch_table_run(ops)
    assert answers[200:267] == [True] * 67
    assert answers[267:467] == [k % 3 != 0 for k in range(200)]
    assert answers[-200:] == [False] * 200
