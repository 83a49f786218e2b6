"""A schema answers the same on a value wherever it stands: alone, as a record
field (first, second, optional, read first or last in the dict), under a key
clause, as a list or tuple item, deep in nested records, in a tagged union.

Records probe their first field early, while the pass over the dict's keys
is still running, unless its schema holds a check that calls into Python;
that probe gives up before anything that may run user code (predicates,
instance hooks, dataclasses, user literals). A record whose fields run no
user code for ordinary values is walked whole as such a probe, which gives
up on a value that calls for user code after all (an int subclass with a
comparison of its own under a bound, a container that is no builtin under a
length). A give-up is no answer: whatever encloses the field, a complement
above all, must send it to the full walk rather than read it as a member or
a failure. A first field not probed among the keys is probed after them
where a key sends the dict down the general road, and after a give-up no
probe starts until user code runs.
"""

import dataclasses
import enum
import json
import math
from collections.abc import Hashable, Iterable, Sized
from typing import Annotated, Any, Literal, Protocol, runtime_checkable

import pytest
from annotated_types import Ge, MinLen, Predicate
from hypothesis import example, given, settings
from hypothesis import strategies as st

from tessolin import ValidationError, Validator, complement, intersection, union


# Predicates are named functions so a failing schema prints which one it holds.
def is_positive(value):
    return value > 0


def is_truthy(value):
    return bool(value)


def has_few(value):
    return len(value) < 2


Color = enum.Enum("Color", "RED BLUE")
Num = enum.IntEnum("Num", "ONE TWO")


@runtime_checkable
class Upper(Protocol):
    def upper(self) -> str: ...


class EvenMeta(type):
    def __instancecheck__(cls, obj):
        return type(obj) is int and obj % 2 == 0


class Even(metaclass=EvenMeta):
    pass


class PlainMeta(type):
    """Keeps type's own isinstance, which runs nothing of the user's."""


class Plain(metaclass=PlainMeta):
    pass


class Count(int):
    """Keeps int's comparisons."""


class Ranked(int):
    """Compares by code of its own."""

    def __ge__(self, other):
        return int(self) >= other + 1

    def __repr__(self):
        return f"Ranked({int(self)})"


class Items:
    """A container that is no builtin: len() runs its code."""

    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n

    def __repr__(self):
        return f"Items({self.n})"


@dataclasses.dataclass
class Point:
    x: int
    y: int


class Token:
    """Not an annotation, so a schema holding one is the literal of it."""

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return self.name == other.name if isinstance(other, Token) else NotImplemented

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return f"Token({self.name!r})"


positive = Annotated[int, Predicate(is_positive)]

LEAVES = [
    # Checks that run user code.
    positive,
    Annotated[Any, Predicate(is_truthy)],
    Annotated[list[Any], Predicate(has_few)],
    Color,
    Num,
    Sized,
    Hashable,
    Iterable,
    Upper,
    Even,
    Point,
    Token("a"),
    # Checks that run user code for some values only.
    Plain,
    Literal[Color.RED],
    Literal[Num.ONE],
    Annotated[int, Ge(0)],
    Annotated[Any, MinLen(1)],
    # Checks that run none.
    int,
    str,
    None,
    Literal[1, "x"],
    list[int],
    Any,
]


def extend(children):
    pairs = st.tuples(children, children)
    return st.one_of(
        children.map(complement),
        pairs.map(lambda p: union(*p)),
        pairs.map(lambda p: intersection(*p)),
        children.map(lambda s: list[s]),
        pairs.map(lambda p: tuple[p[0], p[1]]),
        children.map(lambda s: {"k": s}),
        children.map(lambda s: {"k?": s, str: int}),
        pairs.map(lambda p: {"x": p[0], "y?": p[1]}),
    )


schemas = st.recursive(st.sampled_from(LEAVES), extend, max_leaves=5)

KEYS = st.sampled_from(["a", "k", "x", "y", "z"])
scalars = st.one_of(
    st.integers(-3, 3),
    st.integers(),
    st.text(alphabet="xAb", max_size=3),
    st.floats(allow_nan=False, allow_infinity=False),
    st.sampled_from([None, True, False, Color.RED, Color.BLUE, Num.ONE, Num.TWO, Token("a"), Token("b"), Plain()]),
    st.builds(Count, st.integers(-2, 2)),
    st.builds(Ranked, st.integers(-1, 2)),
    st.builds(Items, st.integers(0, 2)),
    st.builds(Point, st.integers(-2, 2), st.sampled_from([0, 1, "a"])),
)
values = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=3),
        st.lists(inner, max_size=2).map(tuple),
        st.dictionaries(KEYS, inner, max_size=3),
    ),
    max_leaves=6,
)


class OwnEqKey(str):
    """A key with an == of its own: the record reads the dict the general way."""

    def __eq__(self, other):
        return str.__eq__(self, other)

    def __hash__(self):
        return str.__hash__(self)


# More fields than a record reads on the native stack.
MANY = [f"f{i:02d}" for i in range(69)]

# (name, schema around S, value around v, whether the JSON roads apply)
PLACEMENTS = [
    (
        "first field two records deep",
        lambda s: {"a": {"a": s, "b": int}, "b": int},
        lambda v: {"a": {"a": v, "b": 1}, "b": 1},
        True,
    ),
    (
        "first field beside a key with an == of its own",
        lambda s: {"a": s, str: Any},
        lambda v: {"a": v, OwnEqKey("q"): 0},
        True,
    ),
    (
        "first of 70 fields",
        lambda s: {"a": s, **dict.fromkeys(MANY, int)},
        lambda v: {"a": v, **dict.fromkeys(MANY, 1)},
        True,
    ),
    (
        "last of 70 fields",
        lambda s: {"z": s, **dict.fromkeys(MANY, int)},
        lambda v: {**dict.fromkeys(MANY, 1), "z": v},
        True,
    ),
    ("alone", lambda s: s, lambda v: v, True),
    ("only field", lambda s: {"a": s}, lambda v: {"a": v}, True),
    ("optional field", lambda s: {"a?": s}, lambda v: {"a": v}, True),
    ("first of two fields", lambda s: {"a": s, "b": int}, lambda v: {"a": v, "b": 1}, True),
    ("second field, read last", lambda s: {"0": int, "a": s}, lambda v: {"0": 1, "a": v}, True),
    ("second field, read first", lambda s: {"0": int, "a": s}, lambda v: {"a": v, "0": 1}, True),
    ("key clause", lambda s: {"b?": int, str: s}, lambda v: {"a": v}, True),
    ("list item", lambda s: list[s], lambda v: [v], True),
    ("tuple item", lambda s: tuple[int, s], lambda v: (1, v), False),
    (
        "record in a list in a record",
        lambda s: {"a": [{"x": int, "y": s}]},
        lambda v: {"a": [{"x": 1, "y": v}]},
        True,
    ),
    (
        "second tagged record",
        lambda s: union({"t": Literal[0], "a": int}, {"t": Literal[1], "a": s}),
        lambda v: {"t": 1, "a": v},
        True,
    ),
    (
        "first tagged record",
        lambda s: union({"t": Literal[0], "a": s}, {"t": Literal[1], "a": int}),
        lambda v: {"t": 0, "a": v},
        True,
    ),
]


def is_json_value(value):
    kind = type(value)
    if value is None or kind in (bool, int, str):
        return True
    if kind is float:
        return math.isfinite(value)
    if kind is list:
        return all(is_json_value(item) for item in value)
    if kind is dict:
        return all(type(key) is str and is_json_value(item) for key, item in value.items())
    return False


def raised_answer(check, problems, where):
    """True when `check` passes, False when it raises a ValidationError, which
    must name failures of its own: `validation_error` is what a check that
    failed without recording why leaves behind."""
    try:
        check()
    except ValidationError as error:
        codes = [failure["code"] for failure in error.errors]
        if not codes or "validation_error" in codes:
            problems.append(f"{where}: raised with no failure of its own: {error.errors}")
        return False
    return True


@settings(max_examples=300, deadline=None)
@given(schema=schemas, value=values)
@example(schema=complement(positive), value=5)
@example(schema=complement(Sized), value=[1])
@example(schema=complement(Color), value=1)
@example(schema=[{"x": int, "y": complement(positive)}], value=[{"x": 1, "y": 5}])
@example(schema=Annotated[int, Ge(0)], value=Ranked(2))
@example(schema=Annotated[int, Ge(0)], value=Ranked(0))
@example(schema=Annotated[int, Ge(0)], value=Count(-1))
@example(schema=Annotated[Any, MinLen(1)], value=Items(1))
@example(schema=complement(Annotated[Any, MinLen(1)]), value=Items(0))
@example(schema=Literal[Color.RED], value=Color.RED)
@example(schema=Plain, value=Plain())
@example(schema=complement(Plain), value=3)
def test_answer_does_not_depend_on_where_the_schema_stands(schema, value):
    expected = Validator(schema).is_valid(value)
    as_json = is_json_value(value)
    if as_json:
        expected_json = Validator(schema).is_valid(json.loads(json.dumps(value)))
    problems = []
    for name, around_schema, around_value, json_road in PLACEMENTS:
        validator = Validator(around_schema(schema))
        placed = around_value(value)
        answers = {
            "is_valid": validator.is_valid(placed),
            "validate": raised_answer(lambda: validator.validate(placed), problems, f"{name}, validate"),
            "validate(fail_fast=True)": raised_answer(
                lambda: validator.validate(placed, fail_fast=True), problems, f"{name}, validate(fail_fast=True)"
            ),
        }
        for method, answer in answers.items():
            if answer != expected:
                problems.append(f"{name}, {method}: {answer}, alone is_valid says {expected}")
        if not (as_json and json_road):
            continue
        document = json.dumps(placed)
        answers = {
            "is_valid_json": validator.is_valid_json(document),
            "validate_json": raised_answer(
                lambda: validator.validate_json(document), problems, f"{name}, validate_json"
            ),
            "validate_json(fail_fast=True)": raised_answer(
                lambda: validator.validate_json(document, fail_fast=True),
                problems,
                f"{name}, validate_json(fail_fast=True)",
            ),
        }
        for method, answer in answers.items():
            if answer != expected_json:
                problems.append(f"{name}, {method}: {answer}, alone is_valid says {expected_json}")
    assert not problems, f"{Validator(schema)!r} on {value!r}:\n" + "\n".join(problems)


# A complement over a field whose check runs user code: a member of the inner
# schema fails at that field, and the failure says so.
@pytest.mark.parametrize(
    ("schema", "value", "path"),
    [
        ({"a": complement(positive)}, {"a": 5}, ("a",)),
        ({"a": complement(Sized)}, {"a": [1]}, ("a",)),
        ({"a": complement(Point)}, {"a": Point(1, 2)}, ("a",)),
        ({"a": complement(Token("a")), "b": int}, {"a": Token("a"), "b": 1}, ("a",)),
        ({"a": [{"x": int, "y": complement(positive)}]}, {"a": [{"x": 1, "y": 5}]}, ("a", 0, "y")),
    ],
)
def test_complement_of_a_user_check_reports_the_field(schema, value, path):
    validator = Validator(schema)
    assert not validator.is_valid(value)
    for fail_fast in (False, True):
        with pytest.raises(ValidationError) as raised:
            validator.validate(value, fail_fast=fail_fast)
        assert [(f["code"], f["path"]) for f in raised.value.errors] == [("unexpected_match", path)]


@pytest.mark.parametrize(
    ("schema", "value"),
    [
        ({"a": complement(Color), "b": int}, {"a": 1, "b": 1}),
        ({"a": complement(positive)}, {"a": -5}),
        ({"a": complement(Even), "b": int}, {"a": 3, "b": 1}),
        ({"a": complement(Point)}, {"a": (1, 2)}),
    ],
)
def test_complement_of_a_user_check_admits_a_non_member(schema, value):
    validator = Validator(schema)
    assert validator.is_valid(value)
    validator.validate(value)
    validator.validate(value, fail_fast=True)


def test_membership_agrees_with_the_relation_proof():
    # The proof that the first record is within the second holds only if no
    # value is a member of the first alone.
    narrow = Validator({"a": complement(Sized)})
    wide = Validator({"a": complement(Sized), "0?": int})
    assert narrow.relation_to(wide) == "subset"
    for value in ({"a": [1]}, {"a": 1}, {"a": 1, "0": 2}):
        assert not narrow.is_valid(value) or wide.is_valid(value), value
