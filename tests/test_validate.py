"""Membership checks: validate, is_valid, ensure and `in`, their errors and
the rules that keep a check sound while user code runs inside it."""

import dataclasses
import enum
import re
import subprocess
import sys
import threading
from typing import Annotated, Any, Literal, TypedDict

import pytest
from annotated_types import Ge, Le, MaxLen, MinLen, MultipleOf, Predicate
from hypothesis import given, settings
from hypothesis import strategies as st

from tessolin import ValidationError, Validator, complement, intersection, recursive, union


def messages(schema, value, fail_fast=False):
    v = Validator(schema)
    with pytest.raises(ValidationError) as info:
        v.validate(value, fail_fast=fail_fast)
    return [e["message"] for e in info.value.errors]


class Foo:
    pass


def raise_value_error(_):
    raise ValueError("bad")


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (int, "x", ["expected int, got 'x' [int_type]"]),
        (float, 1, ["expected float, got 1 [float_type]"]),
        (bool, 1, ["expected bool, got 1 [bool_type]"]),
        (str, b"x", ["expected str, got b'x' [string_type]"]),
        (bytes, "x", ["expected bytes, got 'x' [bytes_type]"]),
        (None, 0, ["expected None, got 0 [none_type]"]),
        (Foo, 1, ["expected Foo, got 1 [instance_type]"]),
        (Literal[1], True, ["expected the literal 1, got True [literal_error]"]),
        (Literal[1], 1.0, ["expected the literal 1, got 1.0 [literal_error]"]),
        (list[int], (1,), ["expected list, got (1,) [list_type]"]),
        (tuple[int, str], (1,), ["expected tuple of length 2, got (1,) [tuple_length]"]),
        (tuple[int, str], [1, "a"], ["expected tuple, got [1, 'a'] [tuple_type]"]),
        (set[int], [1], ["expected set, got [1] [set_type]"]),
        (frozenset[int], {1}, ["expected frozenset, got {1} [frozen_set_type]"]),
        (dict[str, int], [], ["expected dict, got [] [dict_type]"]),
        ({"a": {"b": list[int]}}, {"a": {"b": [1, "x"]}}, ["at a.b[1]: expected int, got 'x' [int_type]"]),
        ({"a": int}, {}, ['at a: expected required key "a", got missing [missing_key]']),
        ({"a": int}, {"a": 1, "b": 2}, ["at b: expected no unexpected key, got 'b' [extra_forbidden]"]),
        ({"a": list[dict[str, int]]}, {"a": [{"k": "v"}]}, ["at a[0].k: expected int, got 'v' [int_type]"]),
        (dict[str, int], {1: 2}, ["at [1]: expected str, got 1 [string_type]"]),
        (dict[str, int], {True: 2}, ["at [1]: expected str, got True [string_type]"]),
        (dict[str, int], {2**70: 2}, [f"at [{2**70}]: expected str, got {2**70} [string_type]"]),
        (dict[str, int], {(1, 2): 3}, ["at (1, 2): expected str, got (1, 2) [string_type]"]),
        (int | str, 1.5, ["expected one of: int, str, got 1.5 [union_error]"]),
        (Annotated[int, Ge(0)], -1, ["expected >= 0, got -1 [greater_than_equal]"]),
        (Annotated[int, Ge(0)], "x", ["expected int, got 'x' [int_type]"]),
        (Annotated[int, Le(10)], 11, ["expected <= 10, got 11 [less_than_equal]"]),
        (Annotated[str, MinLen(3)], "ab", ["expected length >= 3, got 'ab' [too_short]"]),
        (Annotated[str, MaxLen(2)], "abc", ["expected length <= 2, got 'abc' [too_long]"]),
        (Annotated[int, MultipleOf(3)], 10, ["expected a multiple of 3, got 10 [multiple_of]"]),
        (Annotated[int, Predicate(lambda v: 0)], 5, ["expected a passing predicate, got 5 [predicate_failed]"]),
        (
            Annotated[int, Predicate(raise_value_error)],
            5,
            ["expected a predicate that does not raise (raised ValueError: bad), got 5 [predicate_error]"],
        ),
        (
            Annotated[str, re.compile("ab")],
            "xab",
            ['expected a string matching "ab", got \'xab\' [string_pattern_mismatch]'],
        ),
        (Annotated[str, re.compile("ab")], b"ab", ["expected str, got b'ab' [string_type]"]),
        (complement(str), "x", ["expected not str, got 'x' [unexpected_match]"]),
    ],
)
def test_error_lines(schema, value, expected):
    assert messages(schema, value) == expected


@pytest.mark.parametrize(
    "schema, value, collect_all, fail_fast",
    [
        (
            list[int],
            [1, "x", "y"],
            ["at [1]: expected int, got 'x' [int_type]", "at [2]: expected int, got 'y' [int_type]"],
            ["at [1]: expected int, got 'x' [int_type]"],
        ),
        (
            Annotated[int, Ge(5), MultipleOf(2)],
            3,
            ["expected >= 5, got 3 [greater_than_equal]", "expected a multiple of 2, got 3 [multiple_of]"],
            ["expected >= 5, got 3 [greater_than_equal]"],
        ),
        (
            {"a": int, "b": int},
            {"a": "x", "b": "y"},
            ["at a: expected int, got 'x' [int_type]", "at b: expected int, got 'y' [int_type]"],
            ["at a: expected int, got 'x' [int_type]"],
        ),
        (
            {"a": int},
            {"a": "x", "z": 1},
            ["at a: expected int, got 'x' [int_type]", "at z: expected no unexpected key, got 'z' [extra_forbidden]"],
            ["at a: expected int, got 'x' [int_type]"],
        ),
        (
            set[int],
            {"b", 1, "a"},
            ["expected int, got 'a' [int_type]", "expected int, got 'b' [int_type]"],
            ["expected int, got 'a' [int_type]"],
        ),
    ],
)
def test_collect_all_and_fail_fast(schema, value, collect_all, fail_fast):
    assert messages(schema, value) == collect_all
    assert messages(schema, value, fail_fast=True) == fail_fast
    assert not Validator(schema).is_valid(value)


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        # The list alternative fails one level in: reported unchanged.
        (list[int] | None, [1, "x"], ["at [1]: expected int, got 'x' [int_type]"]),
        # Both fail one level deep: the earlier alternative (canonical order) wins.
        (
            list[int] | tuple[str, ...],
            ["x"],
            ["at [0]: expected int, got 'x' [int_type]"],
        ),
        # A record alternative that gets deeper beats a shallow one.
        (
            union({"a": {"b": int}}, {"a": int}),
            {"a": {"b": "x"}},
            ["at a.b: expected int, got 'x' [int_type]"],
        ),
        # A raising predicate at depth 0 passes through instead of union_error.
        (
            Annotated[int, Predicate(raise_value_error)] | str,
            5,
            ["expected a predicate that does not raise (raised ValueError: bad), got 5 [predicate_error]"],
        ),
    ],
)
def test_union_reports_best_failure(schema, value, expected):
    assert messages(schema, value) == expected


def test_union_description_is_capped():
    schema = Literal[tuple(range(70))]
    (line,) = messages(schema, "no")
    listed = line.split("one of: ", 1)[1].rsplit(", got", 1)[0]
    assert listed.endswith(", ...")
    assert listed.count("the literal") == 64
    v = Validator(schema)
    assert v.is_valid(69) and not v.is_valid(70) and not v.is_valid(True)


def test_union_description_follows_references_only_below_cap():
    # Every alternative names a deep recursive union; the description stops
    # at 64 texts whatever is behind the references.
    alts = [recursive(lambda X, i=i: Literal[tuple(range(i * 100, i * 100 + 70))] | list[X]) for i in range(5)]
    schema = alts[0] | alts[1] | alts[2] | alts[3] | alts[4]
    (line,) = messages(schema, 1.5)
    assert line.endswith("got 1.5 [union_error]")
    assert line.count("the literal") == 64 and ", ..., got" in line


def test_literal_sets_and_walked_alternatives():
    v = Validator(Literal[1, 2, "a", b"x", 2**70])
    for value, member in [(1, True), ("a", True), (b"x", True), (2**70, True), (3, False), ("b", False),
                          (True, False), (2.0, False), ("\ud800", False)]:
        assert v.is_valid(value) is member, value
        assert (value in v) is member


def test_records_keys_and_subclasses():
    v = Validator({"a": int, "b?": str})
    assert v.is_valid({"a": 1}) and v.is_valid({"a": 1, "b": "x"})

    class D(dict):
        pass

    class S(str):
        pass

    class OddHash(str):
        def __hash__(self):
            return 7

    assert v.is_valid(D(a=1))
    assert v.is_valid({S("a"): 1})
    assert not v.is_valid({OddHash("a"): 1})
    assert not v.is_valid({"a": 1, 5: 2})
    open_keys = Validator(dict[str, Any])
    assert open_keys.is_valid({"x": 1, S("y"): [1]}) and not open_keys.is_valid({1: 2})


def test_tuple_and_set_subclasses_use_builtin_contents():
    class LyingTuple(tuple):
        def __len__(self):
            return 0

    class EmptyIterSet(set):
        def __iter__(self):
            return iter(())

    v = Validator(tuple[int, int])
    assert v.is_valid(LyingTuple((1, 2))) and not v.is_valid(LyingTuple((1, "x")))
    s = Validator(set[int])
    assert not s.is_valid(EmptyIterSet({"x"}))
    assert messages(set[int], EmptyIterSet({"x"})) == ["expected int, got 'x' [int_type]"]
    assert Validator(Annotated[str, MaxLen(3)]).is_valid(type("S", (str,), {"__len__": lambda self: 100})("ab"))


def test_list_subclass_items_come_from_storage():
    class Liar(list):
        def __iter__(self):
            return iter([1, 2, 3])

    bad = Liar(["x"])
    v = Validator(list[int])
    # Every mode sees the list's own items, never the subclass's __iter__.
    assert not v.is_valid(bad)
    assert messages(list[int], bad) == ["at [0]: expected int, got 'x' [int_type]"]
    assert Validator(list[int]).is_valid(Liar([1, 2]))


def test_large_lists_both_sides_of_the_snapshot_limit():
    v = Validator(list[int])
    for n in (262144, 262145):
        items = list(range(n))
        assert v.is_valid(items)
        items[-1] = "x"
        assert not v.is_valid(items)


# ---- recursion and nesting limits


def test_cyclic_value_is_a_recursion_loop():
    v = Validator(recursive(lambda X: int | list[X]))
    a = []
    a.append(a)
    assert messages(recursive(lambda X: int | list[X]), a) == [
        "at [0]: expected a finite (non-cyclic) value, got [[[[[[[[[[[[[...]]]]]]]]]]]]] [recursion_loop]"
    ]
    assert not v.is_valid(a)


def test_recursion_guard_limit():
    v = Validator(recursive(lambda X: int | list[X]))
    x = 1
    for _ in range(200):
        x = [x]
    with pytest.raises(ValidationError) as info:
        v.validate(x)
    assert info.value.code == "recursion_limit"
    assert info.value.expected == "at most 128 levels of recursion"
    assert len(info.value.path) == 128
    assert not v.is_valid(x)


def test_nesting_limit_of_the_walk():
    # Four lists per reference: the walk's depth runs out before the guard.
    schema = recursive(lambda X: list[list[list[list[int | X]]]])
    v = Validator(schema)
    shallow = 1
    for _ in range(4 * 40):
        shallow = [shallow]
    assert v.is_valid(shallow)
    deep = 1
    for _ in range(4 * 100):
        deep = [deep]
    with pytest.raises(ValidationError) as info:
        v.validate(deep)
    assert info.value.code == "recursion_limit"
    assert info.value.expected == "at most 512 levels of nesting"
    assert not v.is_valid(deep)


# ---- containers changed while they are checked


def test_list_mutated_by_predicate():
    target = [1, 2, 3]

    def shrink(v):
        target.clear()
        return True

    schema = list[Annotated[int, Predicate(shrink)]]
    assert messages(schema, target) == [
        "expected a value that does not change while it is checked, got [] [mutated_during_validation]"
    ]
    target.extend([1, 2, 3])
    assert not Validator(schema).is_valid(target)


def test_set_mutated_by_predicate():
    target = {1, 2, 3}

    def grow(v):
        target.add(len(target) + 10)
        return True

    schema = set[Annotated[int, Predicate(grow)]]
    (line,) = messages(schema, target)
    assert line.endswith("[mutated_during_validation]")
    assert not Validator(schema).is_valid(target)


def test_dict_cleared_by_predicate_keeps_values_alive():
    # The predicate empties the dict while its values are being checked;
    # the walk holds its own references, so nothing dangles.
    target = {f"k{i}": [i] * 3 for i in range(50)}

    def clear(v):
        target.clear()
        return True

    schema = dict[str, Annotated[list[int], Predicate(clear)]]
    (line,) = messages(schema, target)
    assert line.endswith("[mutated_during_validation]")
    target.update({f"k{i}": [i] for i in range(50)})
    assert not Validator(schema).is_valid(target)

    record_target = {"a": [1], "b": [2]}

    def clear_record(v):
        record_target.clear()
        return True

    record = {"a": Annotated[list[int], Predicate(clear_record)], "b": list[int]}
    assert not Validator(record).is_valid(record_target)


# ---- fatal exceptions


class KeyEqInterrupt(str):
    __hash__ = str.__hash__

    def __eq__(self, other):
        raise KeyboardInterrupt


def interrupt(_):
    raise KeyboardInterrupt


def out_of_memory(_):
    raise MemoryError


class BadRepr:
    def __init__(self, exc):
        self.exc = exc

    def __repr__(self):
        raise self.exc


FATAL_CASES = [
    (Annotated[int, Predicate(interrupt)], 1, KeyboardInterrupt),
    (Annotated[int, Predicate(out_of_memory)], 1, MemoryError),
    (list[Annotated[int, Predicate(out_of_memory)]], [1, 2], MemoryError),
    (dict[str, Annotated[int, Predicate(interrupt)]], {"a": 1}, KeyboardInterrupt),
    # A str key's __eq__ raising KeyboardInterrupt while it is matched to a field.
    ({"a": int}, {KeyEqInterrupt("a"): 1}, KeyboardInterrupt),
    # Stopped with its dict watched since the first field's predicate ran.
    ({"a": Annotated[int, Predicate(lambda v: True)], "b": Annotated[int, Predicate(interrupt)]}, {"a": 1, "b": 2},
     KeyboardInterrupt),
]


@pytest.mark.parametrize("schema, value, exc", FATAL_CASES)
@pytest.mark.parametrize(
    "entry",
    [
        lambda v, x: v.validate(x),
        lambda v, x: v.validate(x, fail_fast=True),
        lambda v, x: v.is_valid(x),
        lambda v, x: x in v,
        lambda v, x: v.ensure(x),
    ],
    ids=["validate", "fail_fast", "is_valid", "in", "ensure"],
)
def test_fatal_exceptions_propagate(schema, value, exc, entry):
    v = Validator(schema)
    references = sys.getrefcount(value)
    with pytest.raises(exc):
        entry(v, value)
    # A check that stopped holds nothing of the value, a watch on it included.
    assert sys.getrefcount(value) == references


@pytest.mark.parametrize("exc", [MemoryError, KeyboardInterrupt, SystemExit])
def test_fatal_exception_from_repr_wins_over_validation_error(exc):
    # The union's and the record's reports render the value too.
    for v in (Validator(int), Validator(Literal[1, 2] | str), Validator({"a": int})):
        with pytest.raises(exc):
            v.validate(BadRepr(exc()))


@dataclasses.dataclass
class Link:
    value: int
    next: "Link | None" = None


def linked(n):
    head = None
    for i in range(n):
        head = Link(i, head)
    return head


def test_repr_too_deep_for_the_message_leaves_the_value_unrepresentable():
    # The check never recursed, only the repr written into the message did.
    assert messages(int, linked(5000)) == ["expected int, got <unrepresentable> [int_type]"]
    assert messages(int, BadRepr(RecursionError())) == ["expected int, got <unrepresentable> [int_type]"]
    assert messages({"a": int}, {"a": BadRepr(RecursionError())}) == [
        "at a: expected int, got <unrepresentable> [int_type]"
    ]
    assert messages(Literal[1, 2] | str, linked(5000))[0].endswith("got <unrepresentable> [union_error]")


def test_recursion_error_raised_by_a_check_still_stops_it():
    class Deep:
        @property
        def a(self):
            return self.a

    def recurse(_):
        return recurse(_)

    with pytest.raises(RecursionError):
        Validator(Annotated[int, Predicate(recurse)]).validate(1)
    with pytest.raises(RecursionError):
        Validator(Annotated[object, Predicate(lambda v: v.a)]).validate(Deep())


def test_repr_is_only_read_for_a_report():
    assert Validator(Literal[1, 2] | str).is_valid(BadRepr(MemoryError())) is False
    assert messages(int, BadRepr(ValueError())) == ["expected int, got <unrepresentable> [int_type]"]


def test_first_fatal_exception_is_raised():
    calls = []

    def first(_):
        calls.append(1)
        raise KeyboardInterrupt

    def second(_):
        calls.append(2)
        raise MemoryError

    v = Validator(list[Annotated[int, Predicate(first)]] | list[Annotated[int, Predicate(second)]])
    with pytest.raises(KeyboardInterrupt):
        v.validate([1, 2])
    assert calls == [1]


def test_ordinary_exceptions_are_non_membership():
    class Meta(type):
        def __instancecheck__(cls, obj):
            raise ValueError("no")

    class C(metaclass=Meta):
        pass

    assert messages(C, 1) == ["expected C, got 1 [instance_type]"]
    # A bound that cannot be compared with the value fails the constraint.
    assert messages(Annotated[int | str, Ge(1)], "a") == ["expected >= 1, got 'a' [greater_than_equal]"]
    assert messages(Annotated[Any, MultipleOf(3)], "a") == ["expected a multiple of 3, got 'a' [multiple_of]"]


# ---- entry points


def test_entry_point_results():
    v = Validator(list[int])
    x = [1, 2]
    assert v.validate(x) is None
    assert v.ensure(x) is x
    assert v.is_valid(x) is True and (x in v) is True
    with pytest.raises(ValidationError):
        v.ensure(["a"])


@pytest.mark.parametrize("bad", [1, 0, None, "yes"])
def test_fail_fast_must_be_bool(bad):
    with pytest.raises(TypeError):
        Validator(int).validate(1, fail_fast=bad)


def test_threads_race_on_first_check():
    schema = {"k%d" % i: Literal["a", "b"] | list[int] for i in range(20)}
    value = {"k%d" % i: "a" if i % 2 else [i] for i in range(20)}
    for _ in range(20):
        v = Validator(schema)
        barrier = threading.Barrier(8)
        results = []

        def run():
            barrier.wait()
            results.append(v.is_valid(value))
            try:
                v.validate({**value, "k0": "c"})
            except ValidationError as e:
                results.append(e.code)

        threads = [threading.Thread(target=run) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert sorted(map(str, results)) == ["True"] * 8 + ["union_error"] * 8


# ---- membership and validate agree

SCHEMAS = [
    int,
    list[int],
    dict[str, int | None],
    {"a": int, "b?": list[str]},
    Literal[1, 2, "x"] | bytes,
    tuple[int, str],
    set[int],
    Annotated[int, Ge(0), MultipleOf(2)],
    list[int | str] | dict[str, list[int]],
    complement(int),
    intersection(list[int], Annotated[list[Any], MinLen(1)]),
]

values = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats(allow_nan=False) | st.text(max_size=3) | st.binary(max_size=2),
    lambda inner: st.lists(inner, max_size=4)
    | st.tuples(inner, inner)
    | st.dictionaries(st.sampled_from(["a", "b", "c"]) | st.integers(), inner, max_size=3)
    | st.frozensets(st.integers(), max_size=3).map(set),
    max_leaves=10,
)


@settings(max_examples=300, deadline=None)
@given(schema=st.sampled_from(SCHEMAS), value=values)
def test_is_valid_agrees_with_validate(schema, value):
    v = Validator(schema)
    try:
        v.validate(value)
        raised = False
    except ValidationError:
        raised = True
    try:
        v.validate(value, fail_fast=True)
        raised_fast = False
    except ValidationError:
        raised_fast = True
    assert v.is_valid(value) is (not raised)
    assert raised_fast is raised


# ---- which dict keys stand for a declared field
#
# A key stands for field "a" only as a str, or a str subclass instance that
# hashes and compares like the plain str of its text; any other key is
# undeclared, whatever it compares equal to. Keys that keep str's own hashing
# and comparison go the fast road (the record's name table), the others the
# general one (the key text rule per key), and the report reads the dict
# again: all three must agree.


class StrSameHash(str):
    pass


class StrOtherHash(str):
    def __hash__(self):
        return hash("other " + str.__str__(self))

    __eq__ = str.__eq__


class StrPosingAsA(str):
    # Text "b", but hashes and compares like "a".
    def __hash__(self):
        return hash("a")

    def __eq__(self, other):
        return other == "a" or str.__eq__(self, other)


class StrictStr(str):
    # Hashes like its text and equals only an exact str, so two keys of one
    # text can share a dict.
    __hash__ = str.__hash__

    def __eq__(self, other):
        return type(other) is str and str.__eq__(self, other)

    def __ne__(self, other):
        return not self.__eq__(other)


class Letter(enum.StrEnum):
    A = "a"
    B = "b"


class NotStrEqualToA:
    def __hash__(self):
        return hash("a")

    def __eq__(self, other):
        return other == "a" or isinstance(other, NotStrEqualToA)


KEY_KINDS = {
    # kind: (key, stands for "a", is a str)
    "exact str": (lambda: "a", True, True),
    "str subclass hashing like its text": (lambda: StrSameHash("a"), True, True),
    "StrEnum member": (lambda: Letter.A, True, True),
    "str subclass equal only to str": (lambda: StrictStr("a"), True, True),
    "str subclass hashing otherwise": (lambda: StrOtherHash("a"), False, True),
    "str subclass posing as another text": (lambda: StrPosingAsA("b"), False, True),
    "non-str equal to the name": (NotStrEqualToA, False, False),
    "non-str not equal": (lambda: 7, False, False),
}

# shape: (schema for a required or an optional field "a", whether it admits
# an undeclared key (is it a str?) with the value)
RECORD_SHAPES = {
    "closed": (lambda name: {name: int}, lambda is_str, value: False),
    "open": (lambda name: {name: int, object: object}, lambda is_str, value: True),
    "str-keyed clause": (lambda name: {name: int, str: object}, lambda is_str, value: is_str),
    "general clauses": (
        lambda name: {name: int, str: int, bytes: bytes},
        lambda is_str, value: is_str and isinstance(value, int),
    ),
}


@pytest.mark.parametrize("kind", KEY_KINDS)
@pytest.mark.parametrize("shape", RECORD_SHAPES)
@pytest.mark.parametrize("required", [True, False], ids=["required", "optional"])
@pytest.mark.parametrize("value", [1, "x"])
def test_dict_keys_stand_for_fields_by_their_text(kind, shape, required, value):
    make_key, stands_for_a, is_str = KEY_KINDS[kind]
    make_schema, admits = RECORD_SHAPES[shape]
    v = Validator(make_schema("a" if required else "a?"))
    data = {make_key(): value}
    if stands_for_a:
        expected_codes = [] if isinstance(value, int) else ["int_type"]
    else:
        # The field is missing (when required) and the key is undeclared:
        # reported by its clause or as forbidden unless it is admitted.
        expected_codes = ["missing_key"] * required + ([] if admits(is_str, value) else ["undeclared"])
    assert v.is_valid(data) is (expected_codes == [])
    for fail_fast in (False, True):
        if not expected_codes:
            v.validate(data, fail_fast=fail_fast)
            continue
        with pytest.raises(ValidationError) as info:
            v.validate(data, fail_fast=fail_fast)
        codes = [e["code"] for e in info.value.errors]
        if not stands_for_a:
            # The first clause reports the key and the value.
            rest = [c for c in codes if c != "missing_key"]
            codes = [c for c in codes if c == "missing_key"] + ["undeclared"] * (rest != [])
        assert codes == (expected_codes[:1] if fail_fast else expected_codes)


def codes_of(v, data, fail_fast=False):
    try:
        v.validate(data, fail_fast=fail_fast)
    except ValidationError as error:
        return [(e["code"], e["path"]) for e in error.errors]
    return []


# hash("a") as an int shares the field name's hash: a lookup compares the
# two, and only str's and int's own == may answer.
INERT_KEYS = {None: 0, 2: 0, True: 0, 1.5: 0, 3j: 0, (1,): 0, frozenset(): 0, hash("a"): 0}


@pytest.mark.parametrize("kind", KEY_KINDS)
@pytest.mark.parametrize("shape", ["open", "str-keyed clause"])
@pytest.mark.parametrize("inert", [False, True], ids=["str padding", "str and inert padding"])
def test_keys_among_many_stand_for_fields_by_their_text(kind, shape, inert):
    # A dict of many more keys than fields is read by a pass over the key
    # kinds and a lookup per field; builtin keys that never equal a str
    # (None, numbers, tuples, frozensets) keep it on that road.
    make_key, stands_for_a, is_str = KEY_KINDS[kind]
    v = Validator(RECORD_SHAPES[shape][0]("a"))
    data = {f"p{i}": i for i in range(40)} | (INERT_KEYS if inert else {})
    data[make_key()] = 1
    admitted = shape == "open" or (is_str and not inert)
    member = stands_for_a and admitted
    assert v.is_valid(data) is member
    for fail_fast in (False, True):
        codes = [code for code, _ in codes_of(v, data, fail_fast)]
        assert (codes == []) is member
        assert ("missing_key" in codes) is (not stands_for_a)
        assert "mutated_during_validation" not in codes


TWO_KEYS_OF_ONE_TEXT = {StrictStr("a"): 1, StrictStr("a"): 2}


@pytest.mark.parametrize("schema", [{"a": int, "b": int}, {"a": int, "b": int, str: int}, {"a": int, "b": int, int: int}])
def test_two_keys_of_one_text_count_as_one_field(schema):
    v = Validator(schema)
    assert len(TWO_KEYS_OF_ONE_TEXT) == 2
    assert not v.is_valid(TWO_KEYS_OF_ONE_TEXT)
    for fail_fast in (False, True):
        assert codes_of(v, TWO_KEYS_OF_ONE_TEXT, fail_fast) == [("missing_key", ("b",))]
    assert Validator({"a": int, "b": int}).relation_to({"b": int, "a?": int}) == "subset"


@pytest.mark.parametrize(
    "data, collected",
    [
        ({StrictStr("a"): "bad", StrictStr("a"): 1}, [("int_type", ("a",))]),
        ({StrictStr("a"): 1, StrictStr("a"): "bad"}, [("int_type", ("a",))]),
        ({StrictStr("a"): "x", StrictStr("a"): "y"}, [("int_type", ("a",)), ("int_type", ("a",))]),
        ({StrictStr("a"): "bad", StrictStr("a"): 1, 5: 1}, [("int_type", ("a",)), ("extra_forbidden", (5,))]),
    ],
)
def test_every_value_standing_for_a_field_is_checked(data, collected):
    v = Validator({"a": int})
    assert not v.is_valid(data)
    assert codes_of(v, data) == collected
    assert codes_of(v, data, fail_fast=True) == collected[:1]


def key_swapping_predicate(data, new_key):
    def swap(value):
        if "b" in data:
            data[new_key] = data.pop("b")
        return True

    return Predicate(swap)


@pytest.mark.parametrize("new_key", [7, StrictStr("b")], ids=["int", "str subclass of its own"])
@pytest.mark.parametrize("record", ["dict literal", "TypedDict"])
def test_a_key_retyped_while_checked_is_seen(new_key, record):
    def check(fail_fast=None):
        data = {"a": 1, "b": 2}
        field = Annotated[int, key_swapping_predicate(data, new_key)]
        if record == "TypedDict":
            v = Validator(TypedDict("TD", {"a": field}))
        else:
            v = Validator({"a": field, str: Any})
        if fail_fast is None:
            return v.is_valid(data)
        return codes_of(v, data, fail_fast)

    # After the swap, the dict holds a key no str clause admits (an int), or
    # a str whose == is its own: the int is reported; the str names no
    # field by its text, so the clause admits it as any undeclared str.
    assert check() is (new_key != 7)
    for fail_fast in (False, True):
        assert check(fail_fast) == ([("string_type", (7,))] if new_key == 7 else [])


# Keys whose class changed since they were stored or changes while a record
# is checked, and values rewritten while it is.
# Each case builds its validator and dict afresh (a check may change both)
# and gives the (code, path) pairs a check reports.


class OwnHashAtInsertion(str):
    def __hash__(self):
        return hash("own " + str.__str__(self))

    __eq__ = str.__eq__


class PlainAfterInsertion(str):
    pass


def stale_stored_hash():
    # Stored under its class's own hash, then made a plain str subclass: it
    # stands for "a" by its text, though a lookup by "a" would miss it.
    key = OwnHashAtInsertion("a")
    data = {key: 5}
    key.__class__ = PlainAfterInsertion
    return Validator({"a?": str, str: Any}), data, [("string_type", ("a",))]


def stale_stored_hash_beside_its_text():
    # Both keys stand for "a": each value is checked.
    v, data, _ = stale_stored_hash()
    data["a"] = "text"
    return v, data, [("string_type", ("a",))]


def stale_stored_hash_beside_its_text_one_value():
    # Both keys hold one value object: still two keys, each reported.
    v, data, _ = stale_stored_hash()
    data["a"] = next(iter(data.values()))
    return v, data, [("string_type", ("a",))] * 2


def class_gaining_eq():
    """A str subclass, and a field whose predicate gives the class an == of
    its own."""

    class Name(str):
        pass

    def gain_eq(value):
        Name.__eq__ = lambda self, other: str.__eq__(self, other)
        return True

    return Name, Annotated[int, Predicate(gain_eq)]


def key_class_gaining_eq():
    # The dict is unchanged: the same key objects stand for the same fields.
    Name, field = class_gaining_eq()
    return Validator({"a": field, "b": int, str: Any}), {Name("a"): 1, Name("b"): 2}, []


def undeclared_key_class_gaining_eq():
    # A str key naming no field is undeclared by its text, whatever its ==.
    Name, field = class_gaining_eq()
    return Validator({"a": field, str: Any}), {"a": 1, Name("zzz"): 2}, []


def key_replaced_at_a_freed_address():
    class Name(str):
        pass

    class Liar(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            return False

    data = {"a": 1, Name("b"): 2}

    def swap(value):
        # The dict held the only reference to the old key: freed, its
        # memory is what the allocator hands the new key of the same size.
        if "b" in data:
            kept = data.pop("b")
            data[Liar("b")] = kept
        return True

    # The new key equals no str: "b" is missing and the key is undeclared.
    schema = {"a": Annotated[int, Predicate(swap)], "b": int, str: Any}
    return Validator(schema), data, [("missing_key", ("b",))]


def later_value_rewritten(make_key):
    data = {make_key("a"): 1, make_key("b"): 2}

    def rewrite(value):
        data[make_key("b")] = "bad"
        return True

    schema = {"a": Annotated[int, Predicate(rewrite)], "b": int, str: Any}
    return Validator(schema), data, [("int_type", ("b",))]


def changed_by_the_first_field(change, schema_rest, data, expected):
    """A record whose first field's predicate changes the dict once."""

    def first(value):
        if not done:
            done.append(True)
            change(data)
        return True

    done = []
    return Validator({"a": Annotated[int, Predicate(first)], **schema_rest, str: Any}), data, expected


def key_added():
    return changed_by_the_first_field(lambda d: d.update(b="bad"), {"b?": int}, {"a": 1}, [("int_type", ("b",))])


def key_removed():
    return changed_by_the_first_field(lambda d: d.pop("b"), {"b": int}, {"a": 1, "b": 2}, [("missing_key", ("b",))])


def key_replaced_keeping_the_size():
    # The same count of keys, one of them no str: both are seen.
    def swap(d):
        d[7] = d.pop("b")

    expected = [("missing_key", ("b",)), ("string_type", (7,))]
    return changed_by_the_first_field(swap, {"b": int}, {"a": 1, "b": 2}, expected)


def dict_cleared():
    # Cleared once, while its first field is walked: the report reads the
    # dict as it is then, with no key at all.
    expected = [("missing_key", ("a",)), ("missing_key", ("b",))]
    return changed_by_the_first_field(lambda d: d.clear(), {"b": int}, {"a": 1, "b": 2}, expected)


def same_dict_checked_again(rewrite_inside):
    """The first field's predicate checks the dict again with a record whose
    field runs user code too, and the later field's value is rewritten after
    that inner check (or inside it): the outer check sees the rewrite, the
    inner check's end does not end the outer one's watch."""
    data = {"a": 1, "b": 2}

    def rewrite(value):
        data["b"] = "bad"
        return True

    inner = Validator({"a": Annotated[int, Predicate(rewrite if rewrite_inside else always)], str: Any})

    def check_again(d):
        assert inner.is_valid(d)
        if not rewrite_inside:
            rewrite(None)

    return changed_by_the_first_field(check_again, {"b": int}, data, [("int_type", ("b",))])


def rendered_value_rewrites(nested):
    """The repr that renders a failing value rewrites a later field of the
    record being checked (from inside a nested record, or as the record's own
    field): that repr is user code, and the later field is read as it is."""
    data = {}

    class Rewrites:
        def __repr__(self):
            data["c"] = "x"
            return "Rewrites()"

    first = {"x": int} if nested else int
    v = Validator({"a": first, "b": Annotated[int, Predicate(always)], "c": int, str: Any})
    data.update(a={"x": Rewrites()} if nested else Rewrites(), b=1, c=1)
    return v, data, [("int_type", ("a", "x") if nested else ("a",)), ("int_type", ("c",))]


def always(value):
    return True


CHANGING_KEYS = {
    "stale stored hash": stale_stored_hash,
    "stale stored hash beside its text": stale_stored_hash_beside_its_text,
    "stale stored hash beside its text, one value": stale_stored_hash_beside_its_text_one_value,
    "key class gaining ==": key_class_gaining_eq,
    "undeclared key class gaining ==": undeclared_key_class_gaining_eq,
    "key replaced at a freed address": key_replaced_at_a_freed_address,
    "later value rewritten, str keys": lambda: later_value_rewritten(str),
    "later value rewritten, StrEnum keys": lambda: later_value_rewritten(Letter),
    "key added": key_added,
    "key removed": key_removed,
    "key replaced keeping the size": key_replaced_keeping_the_size,
    "dict cleared": dict_cleared,
    "same dict checked again, rewritten after": lambda: same_dict_checked_again(False),
    "same dict checked again, rewritten inside": lambda: same_dict_checked_again(True),
    "rendered value rewrites a later field": lambda: rendered_value_rewrites(False),
    "rendered nested value rewrites a later field": lambda: rendered_value_rewrites(True),
}


@pytest.mark.parametrize("case", CHANGING_KEYS)
@pytest.mark.parametrize("size", [1, 13, 41])
def test_keys_and_values_changing_while_checked(case, size):
    # Padded with str keys to `size` keys, past the sizes where a dict is
    # read by lookups rather than by its keys.
    def build():
        v, data, expected = CHANGING_KEYS[case]()
        for i in range(size - len(data)):
            data[f"p{i}"] = i
        return v, data, expected

    v, data, expected = build()
    references = sys.getrefcount(data)
    assert v.is_valid(data) is (expected == [])
    # Every watch over the dict ended with the check.
    assert sys.getrefcount(data) == references
    for fail_fast in (False, True):
        v, data, expected = build()
        assert codes_of(v, data, fail_fast) == (expected[:1] if fail_fast else expected)


def test_a_dict_checked_by_two_threads_is_watched_until_both_end():
    # While thread A's first field runs, thread B checks the same dict to the
    # end, then rewrites the later field: A, still checking, sees it.
    data = {"a": 1, "b": 2}
    b_done = threading.Event()

    def check_then_rewrite():
        Validator(inner_schema).is_valid(data)
        data["b"] = "bad"
        b_done.set()

    def other_thread_checks_then_rewrite(value):
        thread = threading.Thread(target=check_then_rewrite)
        thread.start()
        thread.join()
        return True

    inner_schema = {"a": Annotated[int, Predicate(always)], str: Any}
    v = Validator({"a": Annotated[int, Predicate(other_thread_checks_then_rewrite)], "b": int})
    assert not v.is_valid(data)
    assert b_done.is_set()


def test_a_dict_its_container_drops_while_it_is_checked_stays_alive():
    # The first field's predicate empties the list holding the dict, drops
    # its own reference and then changes the dict: the check still holds the
    # dict it watches.
    def build():
        outer = [{"a": 1, "b": 2}]

        def drop(value):
            if outer:
                data = outer.pop()
                data["b"] = "bad"
                del data
            return True

        return Validator(list[{"a": Annotated[int, Predicate(drop)], "b": int}]), outer

    v, outer = build()
    assert not v.is_valid(outer)
    v, outer = build()
    # The list, emptied while checked, is reported too.
    assert codes_of(v, outer) == [("int_type", (0, "b")), ("mutated_during_validation", ())]


@pytest.mark.parametrize("spoiling", [False, True])
def test_records_nested_deeper_than_the_watch_table_is_wide(spoiling):
    # 100 nested records are all watched from the predicate at the bottom
    # on, more than the process's table first holds. As each inner record
    # ends and its watch with it, the level above runs a predicate that
    # spoils that level's own last field: every level must still see its
    # change, and every watch ends with the check.
    depth = 100

    def spoil(level):
        if spoiling:
            levels[level]["z"] = "bad"
        return True

    schema = {"a": int, "y": Annotated[int, Predicate(spoil)], "z": int}
    for _ in range(depth - 1):
        schema = {"inner": schema, "y": Annotated[int, Predicate(spoil)], "z": int}
    schema = {"inner": schema, "y": Annotated[int, Predicate(always)]}

    def build():
        nested = {"a": 1, "y": depth - 1, "z": 0}
        found = [nested]
        for level in range(depth - 2, -1, -1):
            nested = {"inner": nested, "y": level, "z": 0}
            found.insert(0, nested)
        return {"inner": nested, "y": 0}, found

    v = Validator(schema)
    top, levels = build()
    references = [sys.getrefcount(d) for d in levels]
    assert v.is_valid(top) is not spoiling
    assert [sys.getrefcount(d) for d in levels] == references
    top, levels = build()
    expected = [("int_type", ("inner",) * (level + 1) + ("z",)) for level in range(depth)] if spoiling else []
    assert sorted(codes_of(v, top)) == sorted(expected)


def test_without_a_dict_watcher_a_changed_dict_is_still_seen():
    # An interpreter holds 8 dict watchers; where the module finds none left,
    # a record walk reads its dict again after any user code. The watchers
    # are taken in a new interpreter before the module is imported.
    testcapi = pytest.importorskip("_testcapi")
    if not hasattr(testcapi, "add_dict_watcher"):
        pytest.skip("no dict watchers to take")
    script = (
        "import _testcapi, sys, pytest\n"
        "while True:\n"
        "    try:\n"
        "        _testcapi.add_dict_watcher(0)\n"
        "    except RuntimeError:\n"
        "        break\n"
        "assert 'tessolin' not in sys.modules\n"
        "sys.exit(pytest.main(sys.argv[1:]))\n"
    )
    selection = "changing_while_checked or two_threads or cleared_by_predicate or report_walks_each_field"
    result = subprocess.run(
        [sys.executable, "-c", script, "-q", "-p", "no:cacheprovider", __file__, "-k", selection],
        capture_output=True, text=True, timeout=600,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    assert " passed" in result.stdout and " failed" not in result.stdout


def test_the_report_walks_each_field_with_the_value_it_holds_then():
    # The first field's predicate fails, and on its second call (the
    # report's) rewrites the second field: the report sees the new value.
    data = {"a": 1, "b": 2}
    calls = []

    def fails_then_rewrites(value):
        calls.append(value)
        if len(calls) == 2:
            data["b"] = "bad"
        return False

    v = Validator({"a": Annotated[int, Predicate(fails_then_rewrites)], "b": int})
    assert codes_of(v, data) == [("predicate_failed", ("a",)), ("int_type", ("b",))]
    assert len(calls) == 2


# Keys of every kind, a str subclass key stored under a hash its class has
# lost among them, in dicts small enough to be read through the record's
# table and large enough to be read by lookups.
def build_keyed_dict(entries, padding):
    data, stale = {}, []
    for kind, text, fits in entries:
        value = {"a": 1, "b": "x", "c": 0}[text] if fits else 2.5
        if kind == "stale":
            key = OwnHashAtInsertion(text)
            stale.append(key)
        else:
            key = {"str": str, "StrEnum": lambda t: Letter(t) if t in "ab" else t, "subclass": StrSameHash,
                   "strict": StrictStr, "int": lambda t: ord(t), "posing": lambda t: NotStrEqualToA()}[kind](text)
        data[key] = value
    for key in stale:
        key.__class__ = PlainAfterInsertion
    data.update({f"p{i}": i for i in range(padding)})
    return data


def stands_for(key, name):
    # The key text rule: a str of the name's text hashing and comparing as
    # the plain str does.
    return isinstance(key, str) and str.__str__(key) == name and hash(key) == hash(name) and key == name


def member_by_the_key_text_rule(data, shape):
    seen = set()
    for key, value in data.items():
        field = next((name for name in ("a", "b") if stands_for(key, name)), None)
        if field is not None:
            if type(value) is not {"a": int, "b": str}[field]:
                return False
            seen.add(field)
        elif shape == "closed" or (shape == "str-keyed clause" and not isinstance(key, str)):
            return False
    return "a" in seen


KEYED_SHAPES = {"closed": {}, "open": {object: object}, "str-keyed clause": {str: Any}}


@settings(max_examples=500, deadline=None)
@given(
    entries=st.lists(
        st.tuples(
            st.sampled_from(["str", "StrEnum", "subclass", "strict", "int", "posing", "stale"]),
            st.sampled_from("abc"),
            st.booleans(),  # a value of the field's type
        ),
        max_size=5,
    ),
    padding=st.sampled_from([0, 3, 40]),
    shape=st.sampled_from(list(KEYED_SHAPES)),
)
def test_records_follow_the_key_text_rule_on_every_road(entries, padding, shape):
    v = Validator({"a": int, "b?": str, **KEYED_SHAPES[shape]})
    data = build_keyed_dict(entries, padding)
    member = member_by_the_key_text_rule(data, shape)
    assert v.is_valid(data) is member
    for fail_fast in (False, True):
        assert (codes_of(v, data, fail_fast) == []) is member


KEYS = ["b", "c", "z", 7]
MUTATIONS = st.lists(
    st.one_of(
        st.tuples(st.just("set"), st.sampled_from(KEYS), st.sampled_from([1, "s"])),
        st.tuples(st.just("pop"), st.sampled_from(KEYS)),
        st.tuples(st.just("rename"), st.sampled_from(KEYS), st.sampled_from(KEYS)),
        st.tuples(st.just("clear")),
    ),
    max_size=4,
)


def mutate(data, mutations):
    for change in mutations:
        if change[0] == "set":
            data[change[1]] = change[2]
        elif change[0] == "pop":
            data.pop(change[1], None)
        elif change[0] == "rename":
            if change[1] in data:
                data[change[2]] = data.pop(change[1])
        else:
            data.clear()


@settings(max_examples=300, deadline=None)
@given(
    start=st.dictionaries(st.sampled_from(KEYS), st.sampled_from([1, "s"]), max_size=4),
    mutations=MUTATIONS,
    padding=st.sampled_from([0, 40]),
    shape=st.sampled_from(list(KEYED_SHAPES)),
)
def test_a_dict_changed_by_its_first_field_is_judged_as_it_is_after(start, mutations, padding, shape):
    # The first field's predicate changes the dict once; the later fields are
    # walked as the dict holds them then. A dict whose size changed is no
    # member; otherwise the answer is the changed dict's, the first field's
    # value being the one it was walked with. A key the record refuses in the
    # dict as given fails it before any field runs user code.
    rest = {"b": int, "c?": str, **KEYED_SHAPES[shape]}
    initial = {"a": 1, **start, **{f"p{i}": i for i in range(padding)}}
    after = dict(initial)
    mutate(after, mutations)
    if "a" in after:
        after["a"] = 1
    admitted = shape == "open" or all(
        key in ("a", "b", "c") if shape == "closed" else isinstance(key, str) for key in initial
    )
    expected = admitted and len(after) == len(initial) and Validator({"a": int, **rest}).is_valid(after)

    def build():
        data = dict(initial)
        done = []

        def change_once(value):
            if not done:
                done.append(True)
                mutate(data, mutations)
            return True

        return Validator({"a": Annotated[int, Predicate(change_once)], **rest}), data

    v, data = build()
    assert v.is_valid(data) is expected
    for fail_fast in (False, True):
        v, data = build()
        assert (codes_of(v, data, fail_fast) == []) is expected


def test_a_key_under_a_stale_hash_is_no_proof_against_the_relation():
    narrow, data, _ = stale_stored_hash()
    data |= {f"p{i}": i for i in range(12)}
    wide = Validator({"a?": str, str: Any, int: Any})
    assert not narrow.is_valid(data) and not wide.is_valid(data)
    assert narrow.relation_to(wide) == "subset"


def test_a_key_equal_to_a_field_name_is_no_proof_against_the_relation():
    data = {NotStrEqualToA(): 1}
    record = Validator({"a": int})
    assert record.relation_to(dict[str, int]) == "subset"
    assert not record.is_valid(data) and not Validator(dict[str, int]).is_valid(data)
    with pytest.raises(ValidationError) as info:
        record.validate(data)
    assert [e["code"] for e in info.value.errors] == ["missing_key", "extra_forbidden"]
