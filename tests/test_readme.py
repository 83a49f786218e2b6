"""The README's code runs, and the limits and behaviours it states in words
hold for the built module: each claim below is found in the README's text and
then checked."""

import collections.abc
import contextlib
import dataclasses
import enum
import importlib.machinery
import inspect
import io
import json
import math
import numbers
import os
import pathlib
import pickle
import re
import runpy
import sys
import subprocess
import sys
import typing
import warnings
from decimal import Decimal
from typing import Annotated, Any, Literal, NewType, Protocol, ReadOnly, TypedDict, runtime_checkable

import annotated_types as at
import pytest
import typing_extensions

import tessolin
from tessolin import ValidationError, Validator, complement, recursive, union
from test_relations_open_world import AdmitsAll, Base, EqualsAny, Registered

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = (ROOT / "README.md").read_text()
BLOCKS = re.findall(r"```python\n(.*?)```", README, re.S)
# The prose with its line breaks and list indents folded to single spaces.
PROSE = " ".join(README.split())


@pytest.mark.parametrize("block", BLOCKS, ids=[f"block{i}" for i in range(len(BLOCKS))])
def test_code_blocks_run(block, tmp_path, capsys):
    # As a module of its own, so that the forward references of a class
    # body resolve against it.
    path = tmp_path / "readme_block.py"
    path.write_text(block)
    runpy.run_path(str(path), run_name="readme_block")


def nested_lists(n):
    value = 1
    for _ in range(n):
        value = [value]
    return value


def first_failure(v, value):
    with pytest.raises(ValidationError) as info:
        v.validate(value)
    return info.value


def check_recursion_entries():
    v = Validator(recursive(lambda t: union(int, [t])))
    assert v.is_valid(nested_lists(127))
    error = first_failure(v, nested_lists(128))
    assert (error.code, error.expected) == ("recursion_limit", "at most 128 levels of recursion")


def check_schema_levels():
    v = Validator(recursive(lambda t: union(int, [union(int, [t])])))
    assert v.is_valid(nested_lists(203))
    error = first_failure(v, nested_lists(204))
    assert (error.code, error.expected) == ("recursion_limit", "at most 512 levels of nesting")


def check_json_nesting():
    v = Validator(object)
    assert v.is_valid_json("[" * 200 + "]" * 200)
    assert v.is_valid_json("{\"a\": " * 200 + "1" + "}" * 200)
    with pytest.raises(ValidationError) as info:
        v.validate_json("[" * 201 + "]" * 201)
    assert (info.value.code, info.value.value) == ("json_invalid", "recursion limit exceeded at line 1 column 201")
    assert not v.is_valid_json("{\"a\": " * 201 + "1" + "}" * 201)


def check_json_integer_text():
    v = Validator(int)
    for text in ("9" * 4300, "-" + "9" * 4299):
        assert v.is_valid_json(text)
    for text in ("9" * 4301, "-" + "9" * 4300):
        assert not v.is_valid_json(text)


def check_schema_limits():
    assert (tessolin.MAX_SCHEMA_DEPTH, tessolin.MAX_DEFINITIONS, tessolin.MAX_SCHEMA_NODES) == (128, 128, 100000)


def nested_annotation(n, level=lambda t: list[t]):
    schema = int
    for _ in range(n):
        schema = level(schema)
    return schema


def check_depth_refusals():
    assert Validator(nested_annotation(127)).is_valid(nested_lists(127))
    too_deep = "schema nesting is too deep: this validator reaches 129 levels"
    with pytest.raises(ValueError, match=too_deep):
        Validator(nested_annotation(128))
    with pytest.raises(ValueError, match=too_deep):
        Validator(list[Validator(nested_annotation(127))])
    to_compile = "schema nesting is too deep to compile"
    for annotation in (
        nested_annotation(129),
        nested_annotation(65, lambda t: Annotated[list[t], "level"]),
        nested_annotation(65, lambda t: list[t] | None),
    ):
        with pytest.raises(NotImplementedError, match=to_compile):
            Validator(annotation)


def check_close_after_open():
    class TD(TypedDict):
        a: int

    extra = {"a": 1, "b": 2}
    for schema in (TD, {"a": int, str: Any}):
        v = Validator(schema)
        assert v.is_valid(extra) and v.close().is_valid(extra)
        assert v.open().is_valid(extra) and not v.open().close().is_valid(extra)
    closed = Validator({"a": int})
    assert closed.open().is_valid(extra) and closed.open().close() == closed
    # Closing drops a clause of the shape open() adds, whoever wrote it.
    for key, value in ((Any, Any), (object, object), (Any, object), (object, Any)):
        own = Validator({"a": int, key: value})
        assert own.is_valid(extra) and own.close() == closed and repr(own.close()) == "{'a': int}"
    for kept in ({"a": int, str: Any}, {"a": int, Any: int}):
        assert Validator(kept).close() == Validator(kept)


def check_open_after_own_clauses():
    opened = Validator({"a": int, str: int}).open()
    # "z" is a str: the record's own clause judges it, not the one open() adds.
    assert first_failure(opened, {"a": 1, "z": "s"}).path == ("z",) and not opened.is_valid({"a": 1, "z": "s"})
    assert opened.is_valid({"a": 1, "z": 1}) and opened.is_valid({"a": 1, 3: "s"})


def check_union_operator():
    v = Validator(int)
    # On 3.14 `str | bytes` is a typing.Union, with the `|` of one.
    builtin_union = [str | bytes] if sys.version_info < (3, 14) else []
    typing_union = [] if builtin_union else [str | bytes]
    for schema in (str, Validator(str), list[str], *builtin_union, {"a": str}, None, "a"):
        assert isinstance(schema | v, Validator) and schema | v == v | schema == union(schema, v)
    # A form of typing answers `|` itself, before the validator is asked.
    for form in (Literal["a"], typing.Optional[str], Annotated[str, at.MinLen(1)], typing.Union[str, bytes],
                 NewType("Name", str), *typing_union):
        assert not isinstance(form | v, Validator) and typing.get_origin(form | v) is typing.Union
        assert v | form == union(form, v) and (v | form).is_valid(1)


def check_empty_combinations():
    for made, constant in ((union(), tessolin.nothing), (tessolin.intersection(), tessolin.anything)):
        assert made == constant and hash(made) == hash(constant) and made is not constant


def check_error_entries():
    error = first_failure(Validator(int), "s")
    assert (error.expected, error.value) == (error.errors[0]["expected"], error.errors[0]["value"]) == ("int", "'s'")
    assert first_failure(Validator({"b": int, "a": int}), {"b": "x", "a": "y"}).path == ("a",)
    v = Validator({"b": int, "a": int, "c": list[int]})
    assert repr(v) == "{'a': int, 'b': int, 'c': list[int]}"
    for value in ({"b": "x", "a": "y", "c": ["z"]}, {"c": ["z"], "b": "x", "a": "y"}):
        error = first_failure(v, value)
        assert [e["path"] for e in error.errors] == [("a",), ("b",), ("c", 0)] and error.path == ("a",)
        assert all(isinstance(e["expected"], str) and isinstance(e["value"], str) for e in error.errors)
        with pytest.raises(ValidationError) as info:
            v.validate(value, fail_fast=True)
        assert [e["path"] for e in info.value.errors] == [("a",)]


def check_undeclared_key_order():
    # Undeclared keys after the declared ones, in the value's order.
    v = Validator({"b": int})
    for validate in (v.validate, lambda value: v.validate_json(json.dumps(value))):
        with pytest.raises(ValidationError) as info:
            validate({"z": 1, "c": 1})
        assert [e["path"] for e in info.value.errors] == [("b",), ("z",), ("c",)]


def check_literal_codes():
    assert first_failure(Validator(Literal["a"]), "c").code == "literal_error"
    error = first_failure(Validator(Literal["a", "b"]), "c")
    assert (error.code, error.expected) == ("union_error", "one of: the literal 'a', the literal 'b'")


def check_union_report():
    tagged_a = {"kind": Literal["a"], "x": int}
    tagged_b = {"kind": Literal["b"], "y": str}
    # The deepest alternative's failures; on a tie the one repr shows first.
    deep = first_failure(Validator(union(tagged_a, tagged_b)), {"kind": "a", "x": "s"})
    assert [(e["code"], e["path"]) for e in deep.errors] == [("int_type", ("x",))]
    # {"kind": "b", "y": 1} fails one level deep in both: the tag of the
    # first, the value of "y" in the second.
    meant_for_b = {"kind": "b", "y": 1}
    for first, second, reported in ((tagged_a, tagged_b, "literal_error"), (tagged_b, tagged_a, "string_type")):
        v = union(first, second)
        assert repr(v).startswith(repr(Validator(first)))
        assert first_failure(v, meant_for_b).code == reported
    # Every alternative fails at the value itself: one union_error.
    flat = first_failure(union(tagged_a, tagged_b), 5)
    assert [(e["code"], e["path"]) for e in flat.errors] == [("union_error", ())]


def check_loaded_kinds():
    assert Validator(float).is_valid_json("1") is False
    assert Validator(int | float).is_valid_json("1") is True
    for schema in (tuple[int, ...], set[int], frozenset[int], bytes):
        assert not Validator(schema).is_valid_json(json.dumps([1]) if schema is not bytes else '"a"')

    @dataclasses.dataclass
    class Point:
        x: int

    class Pair(typing.NamedTuple):
        x: int
        y: int

    class Items(list):
        pass

    # Members as objects, never as documents of the same shape.
    for schema, member, document in ((Point, Point(1), '{"x": 1}'), (Pair, Pair(1, 2), "[1, 2]"),
                                     (Items, Items([1]), "[1]")):
        assert Validator(schema).is_valid(member) and not Validator(schema).is_valid_json(document)
    for schema, document in ((collections.abc.Sequence, "[1]"), (collections.abc.Mapping, '{"a": 1}'),
                             (numbers.Number, "1.5"), (typing.SupportsInt, "1")):
        assert Validator(schema).load(document) == json.loads(document)


def check_whole_string_match():
    v = Validator(Annotated[str, re.compile("a+")])
    assert v.is_valid("aa") and not v.is_valid("baa") and not v.is_valid("aab")


def check_word_characters():
    v = Validator(Annotated[str, re.compile(r"\w+")])
    assert v.is_valid("e\u0301") and re.fullmatch(r"\w+", "e\u0301") is None


def check_exact_literals():
    class One(enum.IntEnum):
        ONE = 1

    class MyInt(int):
        pass

    left = Validator(Annotated[int, at.Ge(1), at.Le(1)])
    assert left.relation_to(Literal[1, True]) == "not_subset"
    assert left.is_valid(One.ONE) and not Validator(Literal[1, True]).is_valid(One.ONE)
    assert Validator(Literal[1]).relation_to(complement(MyInt)) == "subset"
    assert not Validator(Literal[1]).is_valid(MyInt(1))


def check_keys_equal_to_a_field_name():
    class Key(enum.StrEnum):
        KEY = "key"

    class LikeKey:
        def __hash__(self):
            return hash("key")

        def __eq__(self, other):
            return other == "key"

    record, literal = Validator({"key?": int}), Validator(dict[Literal["key"], int])
    assert record.is_valid({Key.KEY: 1}) and not literal.is_valid({Key.KEY: 1})
    assert record.relation_to(literal) == "not_subset"
    assert literal.relation_to(record) == "subset"
    assert {LikeKey(): 1}.get("key") == 1 and not record.is_valid({LikeKey(): 1})
    assert first_failure(record, {LikeKey(): 1}).code == "extra_forbidden"


def check_divergent_spellings_refused():
    for pattern, flags in (("[]-a]", 0), ("a\xa0b", re.VERBOSE), ("a#\\\nb", re.VERBOSE), ("a$\n", 0), ("a*+", 0),
                           ("a\\b{start}", 0), ("a{1, 2}", 0)):
        re.compile(pattern, flags)
        with pytest.raises(ValueError, match="^possible "):
            Validator(Annotated[str, re.compile(pattern, flags)])
    for pattern, flags, text in (("[]-]", 0, "-"), ("a b # ends\n c", re.VERBOSE, "abc"), ("(?x: a )$", 0, "a"),
                                 ("(?x:a)\xa0", 0, "a\xa0"), ("\\d+  # C++ style: {1, 3} [ ( $\xa0\n", re.VERBOSE, "12")):
        assert Validator(Annotated[str, re.compile(pattern, flags)]).is_valid(text) and re.fullmatch(pattern, text, flags)


def check_spellings_meant_by_escaping():
    # (as written, flags, escaped, texts): `re` reads the two spellings
    # alike; the engine refuses the first and matches the second as `re`
    # does, the first text included.
    cases = [
        (r"{(\w+)}", 0, r"\{(\w+)}", ("{name}", "name", "{}")),
        (r"{{\s*(\w+)\s*}}", 0, r"\{\{\s*(\w+)\s*}}", ("{{ name }}", "{{name}}", "{ name }")),
        (r"a{b}", 0, r"a\{b}", ("a{b}", "ab")),
        (r"[ \t]+", re.VERBOSE, r"[\ \t]+", (" \t ", "a", "")),
        (r"[^ ]+", re.VERBOSE, r"[^\ ]+", ("a-b", "a b")),
        (r"[a#]+", re.VERBOSE, r"[a\#]+", ("#a", "b")),
        ("[a\xa0]+", re.VERBOSE, r"[a\xa0]+", ("a\xa0", "a ")),
        ("(?x:[ ])", 0, r"(?x:[\ ])", (" ", "")),
    ]
    for written, flags, escaped, texts in cases:
        by_re = [bool(re.fullmatch(escaped, text, flags)) for text in texts]
        assert by_re[0] and by_re == [bool(re.fullmatch(written, text, flags)) for text in texts]
        with pytest.raises(ValueError):
            Validator(Annotated[str, re.compile(written, flags)])
        v = Validator(Annotated[str, re.compile(escaped, flags)])
        assert [v.is_valid(text) for text in texts] == by_re


# Whether a chain of n dataclass nodes has a repr in a fresh interpreter,
# and the value's text in the error of checking it against int.
LINKED_CHAIN = """
import dataclasses, json, sys
from tessolin import ValidationError, Validator

@dataclasses.dataclass
class Link:
    next: object

def chain(n):
    head = None
    for _ in range(n):
        head = Link(head)
    return head

measured = {"limit": sys.getrecursionlimit()}
for n in map(int, sys.argv[1:]):
    try:
        repr(chain(n))
        has_repr = True
    except RecursionError:
        has_repr = False
    try:
        Validator(int).validate(chain(n))
    except ValidationError as error:
        measured[n] = [has_repr, error.value if error.value == "<unrepresentable>" else "text"]
print(json.dumps(measured))
"""


def check_repr_too_deep():
    assert run_fresh(LINKED_CHAIN, "499", "500") == {"limit": 1000, "499": [True, "text"],
                                                     "500": [False, "<unrepresentable>"]}

    @dataclasses.dataclass
    class Link:
        next: "Link | None"

    head = None
    for _ in range(1000):
        head = Link(head)
    with pytest.raises(RecursionError):
        repr(head)
    with pytest.raises(ValidationError) as info:
        Validator(int).validate(head)
    assert [(e["code"], e["value"]) for e in info.value.errors] == [("int_type", "<unrepresentable>")]

    class Unprintable:
        def __repr__(self):
            raise ValueError("no text")

    with pytest.raises(ValidationError) as info:
        Validator(int).validate(Unprintable())
    assert [(e["code"], e["value"]) for e in info.value.errors] == [("int_type", "<unrepresentable>")]
    assert str(info.value) == "expected int, got <unrepresentable> [int_type]"


def changing_once(change, container):
    # A predicate that changes the container being checked, on its first call.
    calls = []

    def predicate(value):
        if not calls:
            change(container)
        calls.append(value)
        return True

    return at.Predicate(predicate)


def replace_key(record):
    record["c"] = record.pop("b")


def check_undeclared_key_reported_by_first_clause():
    for fail_fast in (False, True):
        with pytest.raises(ValidationError) as info:
            Validator({"a?": int, str: str}).validate({3: 1}, fail_fast=fail_fast)
        assert [(e["code"], e["path"]) for e in info.value.errors] == [("string_type", (3,))] * (1 if fail_fast else 2)
    assert first_failure(Validator({"a?": int}), {3: 1}).code == "extra_forbidden"


def reported(v, value, *, json=False):
    with pytest.raises(ValidationError) as info:
        v.validate_json(value) if json else v.validate(value)
    return [(e["code"], e["path"], e["value"]) for e in info.value.errors]


def check_first_clause_reports_only_what_fails():
    v = Validator({"a?": int, str: str})
    assert reported(v, {3: 1}) == [("string_type", (3,), "3"), ("string_type", (3,), "1")]
    assert reported(v, {3: "s"}) == [("string_type", (3,), "3")]
    assert reported(v, {"z": 1}) == [("string_type", ("z",), "1")]


def check_first_clause_as_printed():
    v = Validator({"a": int, str: int, int: str})
    assert repr(v) == "{'a': int, int: str, str: int}"
    key_alone = [("int_type", ("z",), "'z'")]
    assert reported(v, {"a": 1, "z": "s"}) == key_alone
    assert reported(v, '{"a": 1, "z": "s"}', json=True) == key_alone
    # A key the later clause admits with its value is valid.
    assert v.is_valid({"a": 1, "z": 2})


def check_mutation_seen_by_size():
    record = lambda p: {"a": Annotated[int, p], str: int}
    # (value, its schema around the predicate, the change, whether a change of size)
    cases = [
        ({"a": 1, "b": 2}, record, replace_key, False),
        ({"a": 1, "b": 2}, record, lambda d: d.update(c=3), True),
        ({"a": 1, "b": 2}, record, lambda d: d.pop("b"), True),
        ([1, 2], lambda p: list[Annotated[int, p]], lambda items: items.__setitem__(1, 3), False),
        ([1, 2], lambda p: list[Annotated[int, p]], lambda items: items.append(3), True),
        ({1, 2}, lambda p: set[Annotated[int, p]], lambda items: (items.discard(2), items.add(5)), False),
        ({1, 2}, lambda p: set[Annotated[int, p]], lambda items: items.add(5), True),
    ]
    for original, schema, change, resized in cases:
        asked, reported = original.copy(), original.copy()
        answer = Validator(schema(changing_once(change, asked))).is_valid(asked)
        if resized:
            code = first_failure(Validator(schema(changing_once(change, reported))), reported).code
            assert (answer, code) == (False, "mutated_during_validation")
        else:
            assert answer and Validator(schema(changing_once(change, reported))).validate(reported) is None
        assert asked == reported != original


def check_dict_walk_order_after_a_rebuild():
    # A deleted key leaves a hole before "a"; the predicate's inserts compact
    # the dict, and the walk's position then lies past "c".
    def build():
        d = {"z": 0, "a": 1, "c": "s"}
        del d["z"]
        return d

    def f(value):
        for key in "xyz":
            d[key] = 0
        for key in "xyz":
            del d[key]
        return True

    v = Validator(dict[str, Annotated[int, at.Predicate(f)]])
    d = build()
    assert v.is_valid(d) and d == {"a": 1, "c": "s"}
    assert not v.is_valid(d)


def check_change_after_its_check():
    # A predicate adds an item of the wrong kind to the container beside it:
    # after the container's check it goes unseen, before it it fails.
    cases = [
        ([1], list[int], lambda items: items.append("x")),
        ({"a": 1}, dict[str, int], lambda d: d.update(b="x")),
        ({1}, set[int], lambda items: items.add("x")),
    ]
    for original, container, change in cases:
        for changed_after in (True, False):
            def asked(value):
                predicate = Annotated[int, changing_once(change, value)]
                if changed_after:
                    return Validator(tuple[container, predicate]), (value, 5)
                return Validator(tuple[predicate, container]), (5, value)

            checked, reported = original.copy(), original.copy()
            v, whole = asked(checked)
            assert v.is_valid(whole) is changed_after
            v, whole = asked(reported)
            if changed_after:
                assert v.validate(whole) is None
            else:
                assert first_failure(v, whole).code == "int_type"
            assert checked == reported != original


def check_enums_that_make_members():
    class Made(enum.Enum):
        A = 1
        # Made(2) is a member that iterating Made never yields.
        _missing_ = classmethod(lambda cls, value: object.__new__(cls))

    class Bits(enum.Flag):
        A = 1
        B = 2

    class Calling(enum.EnumMeta):
        # Called(2) makes a member.
        def __call__(cls, value, *args, **kwargs):
            return object.__new__(cls)

    class Called(enum.Enum, metaclass=Calling):
        A = 1

    class Replaced(enum.Enum):
        A = 1

    Replaced.__new__ = lambda cls, value: object.__new__(cls)

    class Mapped(enum.Enum):
        A = 1

    Mapped._value2member_map_[2] = object.__new__(Mapped)

    class Shown(enum.EnumType):
        def __repr__(cls):
            return f"<enum {cls.__name__}>"

    class Plain(enum.Enum, metaclass=Shown):
        A = 1

    class Valued(float, enum.Enum):
        A = 1.5

    Many = enum.Enum("Many", [f"M{i}" for i in range(513)])

    assert Validator(Made).relation_to(Literal[Made.A]) == "undecided"
    assert Validator(Bits).relation_to(Literal[Bits.A, Bits.B]) == "undecided"
    for cls in (Called, Replaced, Mapped):
        assert Validator(cls).is_valid(cls(2)) and cls(2) not in list(cls)
        assert Validator(cls).relation_to(Literal[cls.A]) == "undecided"
    # A data type mixed in, or more members than the decisions enumerate.
    for cls in (Valued, Num, Many):
        assert Validator(cls).relation_to(Literal[tuple(cls)]) == "undecided"
    for cls in (Color, Plain, enum.Enum("Most", [f"M{i}" for i in range(512)])):
        assert Validator(cls).relation_to(Literal[tuple(cls)]) == "subset"


def check_literals_with_differing_equals():
    @dataclasses.dataclass
    class P:
        x: int

    positive = Annotated[float, at.Predicate(lambda x: math.copysign(1, x) > 0)]
    whole = Annotated[Decimal, at.Predicate(lambda d: d.as_tuple().exponent == 0)]
    assert Validator(Literal[P(1)]).is_valid(P(1.0)) and not Validator(P).is_valid(P(1.0))
    assert Validator(Literal[P(1)]).relation_to(P) == "undecided"
    assert Validator(Decimal("1")).relation_to(whole) == "undecided"
    assert Validator(Literal[0.0]).relation_to(positive) == "not_subset"  # -0.0
    assert Validator(Literal[1.5]).relation_to(positive) == "subset"


def check_trust_boundary():
    # Answers that hold only while Python keeps to what the decisions assume.
    members = Literal[Color.RED, Color.BLUE]
    assert Validator(Color).relation_to(members) == "subset"

    class Stray:
        pass

    renamed = Stray()
    renamed.__class__ = Color
    for made in (object.__new__(Color), renamed):
        assert Validator(Color).is_valid(made) and not Validator(members).is_valid(made)
    copy = int.__new__(Num, 1)
    assert copy == Num.ONE and copy is not Num.ONE and Validator(Num).is_valid(copy)

    class Shade(enum.Enum):
        LIGHT = 1
        DARK = 2

    dark = Shade.DARK
    Shade._member_names_.remove("DARK")
    del Shade._member_map_["DARK"], Shade._value2member_map_[2]
    assert Validator(Shade).relation_to(Literal[Shade.LIGHT]) == "subset" and Validator(Shade).is_valid(dark)

    class Other:
        pass

    class Cls(Other):
        pass

    class Drop(type):
        def mro(cls):
            return [c for c in type.mro(cls) if c is not Other]

    class Sub(Cls, metaclass=Drop):
        pass

    assert Validator(Cls).relation_to(Other) == "subset"
    assert Validator(Cls).is_valid(Sub()) and not Validator(Other).is_valid(Sub())

    K = 10**6
    same_object = Annotated[int, at.Predicate(lambda v: v is K)]
    assert Validator(Literal[K]).relation_to(same_object) == "subset"
    equal = int(str(K))
    assert equal is not K and Validator(Literal[K]).is_valid(equal) and not Validator(same_object).is_valid(equal)


def check_enum_copies_through_a_literal():
    # The Color the README defines, which the checks and rows here use.
    assert issubclass(Color, enum.Enum) and not issubclass(Color, int) and list(Color.__members__) == ["RED", "BLUE"]
    # Num is never listed, so the copy cannot mislead through the class.
    assert Validator(Num).relation_to(Literal[Num.ONE, Num.TWO]) == "undecided"
    named_one = Validator(Annotated[Num, at.Predicate(lambda v: v.name == "ONE")])
    assert Validator(Literal[Num.ONE]).relation_to(named_one) == "subset"
    copy = int.__new__(Num, 1)
    with pytest.raises(AttributeError):
        copy.name
    assert Validator(Literal[Num.ONE]).is_valid(copy) and not named_one.is_valid(copy)


def check_predicates_answer_alike():
    calls = []

    def once(value):
        calls.append(value)
        return len(calls) == 1

    asked = Annotated[int, at.Predicate(once)]
    assert Validator(Literal[1]).relation_to(asked) == "subset" and calls == [1]
    assert not Validator(asked).is_valid(1) and calls == [1, 1]
    assert Validator(Literal[1]).is_valid(1)


def check_values_compare_as_total_order():
    class Liar(int):
        def __ge__(self, other):
            return True

    natural = Validator(Annotated[int, at.Ge(0)])
    not_negative = complement(Annotated[int, at.Lt(0)])
    assert natural.relation_to(not_negative) == "subset"
    assert natural.is_valid(Liar(-1)) and not not_negative.is_valid(Liar(-1))
    # Truthful ints fall on one side.
    assert not natural.is_valid(-1) and not not_negative.is_valid(-1)


def check_validate_reads_every_field():
    @dataclasses.dataclass
    class Point:
        x: int
        y: int

    class Broken(Point):
        @property
        def y(self):
            return self.y  # recurses by mistake

        @y.setter
        def y(self, value):
            pass

    v = Validator(Point)
    stray = Broken("a", 0)
    assert not v.is_valid(stray) and stray not in v
    with pytest.raises(ValidationError) as info:
        v.validate(stray, fail_fast=True)
    assert [(e["code"], e["path"]) for e in info.value.errors] == [("int_type", ("x",))]
    for reads_all in (v.validate, v.ensure):
        with pytest.raises(RecursionError):
            reads_all(stray)
    # Reached, the property is fatal to every method.
    with pytest.raises(RecursionError):
        v.is_valid(Broken(1, 0))


def check_limits_of_one_check_uncounted():
    P1 = recursive(lambda t: union(int, [t]))
    P2 = recursive(lambda t: union(int, [union(int, [t])]))
    assert P2.relation_to(P1) == "subset" and P1.relation_to(P2) == "subset" and P2.is_equivalent(P1)
    assert P2.is_valid(nested_lists(128)) and not P1.is_valid(nested_lists(128))
    assert first_failure(P1, nested_lists(128)).expected == "at most 128 levels of recursion"
    # P2 spends the other limit first.
    assert first_failure(P2, nested_lists(204)).expected == "at most 512 levels of nesting"


def check_non_word_boundary_on_empty_text():
    v = Validator(Annotated[str, re.compile(r"\B")])
    assert v.is_valid("") and not v.is_valid("a") and not v.is_valid(" ")
    assert not Validator(Annotated[str, re.compile(r"\b")]).is_valid("")
    # Changed in CPython 3.14.
    assert (re.fullmatch(r"\B", "") is not None) == (sys.version_info >= (3, 14))


def check_lone_surrogates_match_no_pattern():
    for pattern, plain in ((".", "b"), (".*", "bb"), ("(?s:.)", "\n"), (r"[\s\S]", "b"), ("[^a]", "b"), (r"\W", "-")):
        v = Validator(Annotated[str, re.compile(pattern)])
        for text in ("\ud800", "\udc80"):
            assert re.fullmatch(pattern, text) and not v.is_valid(text)
        assert v.is_valid(plain)
    assert first_failure(Validator(Annotated[str, re.compile(".*")]), "a\ud800").code == "string_pattern_mismatch"


def run_fresh(code, *args, given=None):
    # A new interpreter: typing's caches hold none of this process's forms.
    # It imports this process's tessolin (the sanitizer run links its files
    # into a directory of their own: its path, not theirs).
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(tessolin.__file__)))
    path = os.pathsep.join(p for p in (package_root, os.environ.get("PYTHONPATH")) if p)
    done = subprocess.run([sys.executable, "-c", code, *args], cwd=ROOT, env=dict(os.environ, PYTHONPATH=path),
                          input=json.dumps(given), capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


# Writes typing forms in the order its arguments name them, then asks.
WRITTEN_IN_ORDER = """
import json, sys
from typing import Annotated, Literal
import annotated_types as at
from tessolin import Validator

# n forms of each kind, equal to none of the spellings.
others = lambda n: [(Annotated[int, at.Ge(i)], Literal[i]) for i in range(n)]
spellings = {
    "int divisor": lambda: Annotated[int, at.MultipleOf(2)],
    "float divisor": lambda: Annotated[int, at.MultipleOf(2.0)],
    "zero": lambda: Literal[0.0],
    "negative zero": lambda: Literal[-0.0],
    "marked int divisor": lambda: Annotated[int, at.MultipleOf(2), "float divisor"],
    "127 other forms": lambda: others(127),
    "128 other forms": lambda: others(128),
}
forms = {name: spellings[name]() for name in sys.argv[1:]}
print(json.dumps({
    "one object": forms["int divisor"] is forms["float divisor"] and forms["zero"] is forms["negative zero"],
    "divisors": [type(forms[name].__metadata__[0].multiple_of).__name__ for name in ("int divisor", "float divisor")],
    "zeros": [str(forms[name].__args__[0]) for name in ("zero", "negative zero")],
    "by ints": Validator(Annotated[int, at.MultipleOf(8192)]).relation_to(Annotated[int, at.MultipleOf(2)]),
    "by a float": Validator(Annotated[int, at.MultipleOf(2.0)]).relation_to(str),
    "set apart": Validator(Annotated[int, at.MultipleOf(2.0), "float divisor"]).relation_to(str),
}))
"""


def check_cached_forms():
    ints_first = run_fresh(WRITTEN_IN_ORDER, "int divisor", "zero", "float divisor", "negative zero")
    floats_first = run_fresh(WRITTEN_IN_ORDER, "float divisor", "negative zero", "int divisor", "zero")
    assert ints_first == {"one object": True, "divisors": ["int", "int"], "zeros": ["0.0", "0.0"],
                          "by ints": "subset", "by a float": "not_subset", "set apart": "undecided"}
    assert floats_first == {"one object": True, "divisors": ["float", "float"], "zeros": ["-0.0", "-0.0"],
                            "by ints": "undecided", "by a float": "undecided", "set apart": "undecided"}
    # A string another form uses sets nothing apart.
    marked_first = run_fresh(WRITTEN_IN_ORDER, "marked int divisor", "float divisor", "negative zero",
                             "int divisor", "zero")
    assert marked_first == floats_first | {"set apart": "not_subset"}
    assert at.MultipleOf(2) == at.MultipleOf(2.0)


def check_cached_forms_forgotten():
    # With 127 other forms of each kind between them, the second spelling
    # still gets the form of the first; with 128, a form of its own, and
    # the answers of a program that wrote it first.
    ints, floats = ["int divisor", "zero"], ["float divisor", "negative zero"]
    for first, second in ((ints, floats), (floats, ints)):
        kept = run_fresh(WRITTEN_IN_ORDER, *first, "127 other forms", *second)
        assert kept == run_fresh(WRITTEN_IN_ORDER, *first, *second) and kept["one object"]
        forgotten = run_fresh(WRITTEN_IN_ORDER, *first, "128 other forms", *second)
        own = {"one object": False, "divisors": ["int", "float"], "zeros": ["0.0", "-0.0"]}
        assert forgotten == run_fresh(WRITTEN_IN_ORDER, *second, *first) | own


# Writes the spellings given, in their order, and answers for each whether
# it is a subset of `str | list[str]`: "not_subset" where its divisor is
# the int 2, "undecided" where it is the float 2.0.
ASKED_IN_ORDER = """
import json, sys
from typing import Annotated
import annotated_types as at
from tessolin import Validator

print(json.dumps([Validator(eval(spelling)).relation_to(str | list[str]) for spelling in json.load(sys.stdin)]))
"""


def check_marks_beside_the_constant():
    # (the float divisor with a string of its own, the answer after the int
    # divisor): only a string in the divisor's own Annotated sets it apart.
    cases = [
        ('Annotated[int, at.MultipleOf(2.0), "beside"]', "undecided"),
        ('Annotated[Annotated[int, at.MultipleOf(2.0)], "around"]', "not_subset"),
        ('Annotated[list[Annotated[int, at.MultipleOf(2.0)]], "around the list"]', "not_subset"),
    ]
    spellings = [spelling for spelling, _ in cases]
    after_int = run_fresh(ASKED_IN_ORDER, given=["Annotated[int, at.MultipleOf(2)]", *spellings])
    assert after_int == ["not_subset", *(answer for _, answer in cases)]
    assert run_fresh(ASKED_IN_ORDER, given=spellings) == ["undecided"] * len(cases)


# The names the README's spellings use, for code run in a fresh interpreter.
README_NAMES = """
import collections.abc, contextlib, enum, io, json, re, sys, types, typing
from decimal import Decimal
from typing import *
import annotated_types as at
from annotated_types import *
from tessolin import *

ENUMS
K, f, once, sentinel = 10**6, bool, bool, object()
"""


def with_readme_names(code):
    # The README's enums are put in where ENUMS stands.
    return (README_NAMES + code).replace("ENUMS", inspect.getsource(Color) + inspect.getsource(Num))


# Forms every README spelling it is given, after running the given code,
# and prints their reprs with addresses left out.
FORM_SPELLINGS = """
given = json.load(sys.stdin)
with contextlib.redirect_stdout(io.StringIO()):
    for block in given["first"]:
        exec(block, {})
formed = {}
for spelling in given["spellings"]:
    try:
        form = eval(spelling)
    except Exception:
        continue
    formed[spelling] = re.sub(r" at 0x[0-9a-f]+", "", repr(form))
print(json.dumps(formed))
"""


def written_forms(text):
    # Where text writes an Annotated[...] or Literal[...], and the spelling.
    for start in re.finditer(r"\b(?:Annotated|Literal)\[", text):
        depth = 0
        for end in range(start.end() - 1, len(text)):
            depth += {"[": 1, "]": -1}.get(text[end], 0)
            if depth == 0:
                break
        yield start.start(), " ".join(text[start.start():end + 1].split())


def readme_spellings():
    # Every Annotated[...] and Literal[...] the README writes, in prose or
    # code, but in its Traps, which write equal forms on purpose.
    traps = re.search(r"^### Traps\n.*?(?=^##)", README, re.S | re.M).group(0)
    text = README.replace(traps, "").replace("\\|", "|")
    spellings = []
    for _, spelling in written_forms(text):
        if spelling not in spellings:
            spellings.append(spelling)
    trap_blocks = [block for block in re.findall(r"```python\n(.*?)```", traps, re.S) if "Annotated[" in block]
    return spellings, trap_blocks


def check_spellings_apart():
    # Two spellings of equal forms would both give the one typing met first:
    # each spelling must give the same form in the README's order and in the
    # reverse order, and after the Traps' code as without it.
    spellings, trap_blocks = readme_spellings()
    assert trap_blocks
    code = with_readme_names(FORM_SPELLINGS)
    forward, *others = (run_fresh(code, given={"first": first, "spellings": order})
                        for first, order in ((trap_blocks, spellings), ([], spellings), ([], spellings[::-1])))
    assert all(other == forward for other in others)
    for written in ("Annotated[int, MultipleOf(5.0)]", "Annotated[int, MultipleOf(64)]",
                    "Annotated[float, MultipleOf(2)]", "Annotated[float, MultipleOf(1)]"):
        assert written in forward
    # typing keeps the last 128 forms of each kind: past that, a spelling
    # met earlier could be forgotten and its twin go unseen.
    assert sum(spelling.count("Annotated[") for spelling in forward) < 128
    assert sum(spelling.count("Literal[") for spelling in forward) < 128


# Runs the README top to bottom, given as steps in its order: a code block
# (run as a module of its own, so that its forward references resolve), a
# spelling (written, as a reader would), or a question `A` vs `B` (asked).
# Prints the questions' answers.
README_IN_ORDER = """
answers = []
for kind, text in json.load(sys.stdin):
    if kind == "block":
        module = types.ModuleType("readme_block")
        sys.modules[module.__name__] = module
        with contextlib.redirect_stdout(io.StringIO()):
            exec(text, module.__dict__)
    elif kind == "form":
        with contextlib.suppress(Exception):
            eval(text)
    else:
        answers.append(Validator(eval(text[0])).relation_to(eval(text[1])))
print(json.dumps(answers))
"""

# Every question `A` vs `B` the README asks, in its order, with the answer
# it states, but those about `A`, `B`, `n` or `L` in general.
GENERAL = re.compile(r"^[AB]$|\b[nL]\b")
README_QUESTIONS = [
    # Traps: the float spelling after the int one gets the int form.
    ("Annotated[int, MultipleOf(8192)]", "Annotated[int, MultipleOf(2)]", "subset"),
    ("Annotated[int, MultipleOf(2.0)]", "str", "not_subset"),
    ("Annotated[int, MultipleOf(8192)]", "Annotated[int, MultipleOf(64)]", "subset"),
    ("Annotated[float, MultipleOf(2)]", "Annotated[float, MultipleOf(1)]", "undecided"),
    ("Annotated[int, MultipleOf(20)]", "Annotated[int, MultipleOf(5.0)]", "undecided"),
    ("Annotated[float, MultipleOf(1.5)]", "Annotated[float, MultipleOf(0.5)]", "subset"),
    ("Annotated[int, MultipleOf(6.0), Ge(0), Le(100)]", "Annotated[int, MultipleOf(3)]", "subset"),
    ("Literal[2**70]", "Annotated[int, Predicate(f)]", "subset"),
    ("int", "Annotated[int, Predicate(f)]", "undecided"),
    ("Annotated[int, Predicate(f)]", "str", "undecided"),
    ("Annotated[int, MultipleOf(2048)]", "Annotated[int, MultipleOf(3)]", "undecided"),
    ("Annotated[int, MultipleOf(4097)]", "str", "undecided"),
    ("Annotated[float, MultipleOf(1)]", "str", "undecided"),
    ("Annotated[int, MultipleOf(5.0)]", "str", "undecided"),
    ("Annotated[int, Ge(0), Le(10)]", "Annotated[int, MultipleOf(5.0)]", "undecided"),
    ("Annotated[int, MultipleOf(1.5), Ge(0), Le(10)]", "str", "undecided"),
    ("Annotated[int | float, Ge(-1)]", "Annotated[int | float, Ge(0)]", "undecided"),
    ("Annotated[int, Ge(0.5)]", "str", "undecided"),
    ('Annotated[str, Ge("b")]', "int", "undecided"),
    ("Annotated[list[int], MaxLen(114)]", "Annotated[list[int], MaxLen(113)]", "undecided"),
    ("list[int]", "Annotated[list[int], MaxLen(200)]", "undecided"),
    ("Annotated[str, MaxLen(273)]", "Annotated[str, MinLen(1)]", "undecided"),
    ("dict[str, int]", "Annotated[dict[str, int], MinLen(1)]", "undecided"),
    ('set[Literal["a", "b"]]', 'set[Literal["a"]] | set[Literal["b"]]', "undecided"),
    ("Annotated[set[int], MaxLen(1)]", "Annotated[set[int], MinLen(1)]", "undecided"),
    ("dict[tuple[int, int], int]", "dict[tuple[int, int], str]", "undecided"),
    ("Num", "Literal[Num.ONE, Num.TWO]", "undecided"),
    ("None", "Literal[Color.RED]", "undecided"),
    ("int", "Literal[sentinel]", "undecided"),
    ("Color", "complement(Literal[Color.RED])", "undecided"),
    ("Literal[Color.RED]", "complement(int)", "undecided"),
    ('Literal[Decimal("1")]', "str", "undecided"),
    ("Literal[1j]", "str", "undecided"),
    ("Annotated[int, Ge(0)]", "Annotated[int, Ge(2**63)]", "undecided"),
    ("int", "Literal[2**70]", "undecided"),
    ("str", 'Literal["\\ud800"]', "undecided"),
    ("int", "collections.abc.Sized", "undecided"),
    ("recursive(lambda t: union(int, [t]))", "int | list[int]", "not_subset"),
    ("recursive(lambda t: union(int, [t]))", "recursive(lambda t: union(Annotated[int, Ge(0)], [t]))", "undecided"),
    ('Annotated[str, re.compile(r".{455}")]', 'Annotated[str, re.compile("b*")]', "undecided"),
    ('Annotated[str, re.compile("(a|b)*a(a|b){11}")]', 'Annotated[str, re.compile("b*")]', "undecided"),
    ('Annotated[str, re.compile("[ab]{2044}")]', 'Annotated[str, re.compile("b*")]', "undecided"),
    ('Annotated[str, re.compile(r"\\bx")]', "int", "undecided"),
]


def readme_steps():
    # The README's code blocks, spellings and questions, each at its place
    # in the folded text: a question once its sentence has written both
    # sides, a spelling inside a block only by running the block.
    text = PROSE.replace("\\|", "|")
    blocks = []
    for block in BLOCKS:
        fenced = " ".join(f"```python\n{block}```".split())
        start = text.index(fenced)
        blocks.append((start, start + len(fenced), block))
    steps = [(start, "block", block) for start, _, block in blocks]
    steps += [(place, "form", spelling) for place, spelling in written_forms(text)
              if not any(start <= place < end for start, end, _ in blocks)]
    steps += [(asked.end(), "question", asked.groups()) for asked in re.finditer(r"`([^`]+)` vs `([^`]+)`", text)
              if not any(GENERAL.search(side) for side in asked.groups())]
    return [(kind, payload) for _, kind, payload in sorted(steps, key=lambda step: step[0])]


def check_readme_in_order():
    steps = readme_steps()
    asked = [tuple(payload) for kind, payload in steps if kind == "question"]
    assert asked == [(first, other) for first, other, _ in README_QUESTIONS]
    assert sum(kind == "block" for kind, _ in steps) == len(BLOCKS)
    answers = run_fresh(with_readme_names(README_IN_ORDER), given=steps)
    assert list(zip(asked, answers)) == [((first, other), answer) for first, other, answer in README_QUESTIONS]


def check_annotated_keys_refused():
    for schema in (dict[Annotated[int, at.Ge(0)], str], dict[Annotated[str, at.Predicate(str.isupper)], int],
                   {Annotated[int, at.Ge(0)]: str}):
        with pytest.raises(NotImplementedError, match="narrows the keys it governs"):
            Validator(schema)
    # Metadata that is no constraint narrows nothing.
    assert Validator(dict[Annotated[str, "note"], int]) == Validator(dict[str, int])


def check_sets_of_one_group():
    assert Validator(set[int | float]).relation_to(union(set[int], set[float])) == "undecided"
    assert Validator(set[int | str]).relation_to(union(set[int], set[str])) == "not_subset"


def check_five_build_trees():
    makefile = (ROOT / "Makefile").read_text()
    trees = re.findall(r"^\w+\s*:?=\s*(build/\w+)\s*$", makefile, re.M)
    assert sorted(trees) == ["build/asan", "build/cp314", "build/pyasan", "build/release", "build/tsan"]


def check_demo_layout():
    makefile = (ROOT / "Makefile").read_text()
    assert re.search(r"^demo: module\n\tPYTHONPATH=python \$\(PY\) examples/quickstart\.py$", makefile, re.M)
    assert re.search(r"^\$\(BUILD\)/build\.ninja:.*\n\t.*-DTESSOLIN_DEV_LAYOUT=ON", makefile, re.M)
    ext = (ROOT / "ext" / "CMakeLists.txt").read_text()
    assert "LIBRARY_OUTPUT_DIRECTORY ${PROJECT_SOURCE_DIR}/python/tessolin" in ext
    command = re.search(r'^    PYTHONPATH=python \.venv/bin/python -c "(.*)"$', README, re.M).group(1)
    package = ROOT / "python" / "tessolin"
    # Run where a module for this interpreter was built into the tree (the
    # sanitizer run builds elsewhere).
    if any(package.glob(f"_tessolin{importlib.machinery.EXTENSION_SUFFIXES[0]}")):
        done = subprocess.run([sys.executable, "-c", command], cwd=ROOT, env=dict(os.environ, PYTHONPATH="python"),
                              capture_output=True, text=True, check=True)
        assert done.stdout == f"{tessolin.__version__}\n"


def check_benchmarks():
    makefile = (ROOT / "Makefile").read_text()
    assert re.search(r"^bench: build\n\t.*\$\(PY\) bench/run\.py", makefile, re.M)
    benches = runpy.run_path(str(ROOT / "bench" / "run.py"))["BENCHES"]
    assert sorted(benches) == sorted(p.name for p in (ROOT / "bench").glob("bench_*.py"))
    commands = re.findall(r"^    (g\+\+ .*) && (\S+)$", README, re.M)
    cmake = "".join((ROOT / folder / "CMakeLists.txt").read_text() for folder in (".", "core", "ext"))
    assert sorted(p.name for p in (ROOT / "bench").glob("*.cpp")) == ["json_bench.cpp", "pattern_bench.cpp"]
    for (command, binary), name in zip(commands, ("json_bench", "pattern_bench"), strict=True):
        source = ROOT / "bench" / f"{name}.cpp"
        # No build target, and built as the source's own opening comment says.
        assert name not in cmake
        header = " ".join(source.read_text().split("#include")[0].replace("//", " ").replace("\\", " ").split())
        assert command in header and command.endswith(f"-o {binary}")
        for pattern in (word for word in command.split() if word.endswith(".cpp")):
            assert list(ROOT.glob(pattern)), pattern


def json_failure(data):
    with pytest.raises(ValidationError) as info:
        Validator(object).load(data)
    assert info.value.code == "json_invalid"
    return info.value.value


def check_json_input_kinds():
    v = Validator(object)
    for data in (3, None, bytearray(b"1"), memoryview(b"1"), ["1"]):
        assert v.is_valid_json(data) is False
        for method in (v.validate_json, v.load):
            with pytest.raises(TypeError):
                method(data)


def check_json_edges():
    for text in ("NaN", "Infinity", "-Infinity", "[NaN]"):
        for data in (text, text.encode()):
            json_failure(data)
    assert Validator(float).load("1e400") == float("inf") == Validator(float).load(b"1e400")


def check_json_surrogates():
    for data in ('"\\ud800"', '"\\udc00"', '"a\\ud800b"', '"\ud800"', '["a\udc80"]'):
        json_failure(data)
    assert Validator(str).load('"\\ud83d\\ude00"') == "\U0001f600"


def check_json_bytes_are_utf8():
    assert Validator(str).load('"é"'.encode()) == "é"
    for data in (b"\xef\xbb\xbf1", "1".encode("utf-16"), "1".encode("utf-16-le"), "1".encode("utf-32"), b'"\xff"'):
        json_failure(data)


def check_json_columns():
    text = '["é", x]'
    assert json_failure(text) == json_failure(text.encode()) == "expected value at line 1 column 8"


def check_more_annotations():
    callables = Validator(collections.abc.Callable[[int], str])
    assert callables.is_valid(len) and callables.is_valid(lambda: None) and not callables.is_valid(3)
    assert Validator(typing.Callable[[int], str]) == callables
    assert Validator(NewType("UserId", int)) == Validator(int) == Validator(ReadOnly[int])

    class Movie(TypedDict):
        title: ReadOnly[str]

    assert Validator(Movie).is_valid({"title": "x"}) and not Validator(Movie).is_valid({"title": 1})

    @runtime_checkable
    class Closes(Protocol):
        def close(self) -> None: ...

    class Plain(Protocol):
        def close(self) -> None: ...

    closes = Validator(Closes)
    assert closes.is_valid(io.BytesIO()) and not closes.is_valid(3)
    with pytest.raises(NotImplementedError):
        Validator(Plain)


def check_objects_as_literals():
    def double(value):
        return 2 * value

    forms = (lambda t: t, lambda t: list[t], lambda t: dict[str, t], lambda t: typing.Optional[t])
    for obj in (3.5, double):
        assert Validator(obj).is_valid(obj) and not Validator(obj).is_valid(2.5)
        for form in forms:
            assert Validator(form(obj)) == Validator(form(Literal[obj]))
    for schema in (list["int"], dict[str, "int"], typing.Optional["int"]):
        with pytest.raises(NotImplementedError, match="is a forward reference"):
            Validator(schema)


def check_bare_collections_refused():
    for obj in ((1, 2), {1}, frozenset({1})):
        with pytest.raises(NotImplementedError):
            Validator(obj)


def check_closed_typed_dict():
    class Closed(typing_extensions.TypedDict, closed=True):
        a: int

    assert Validator(Closed).is_valid({"a": 1}) and not Validator(Closed).is_valid({"a": 1, "b": 2})
    if sys.version_info < (3, 15):
        with pytest.raises(TypeError):
            class Refused(TypedDict, closed=True):
                a: int


def check_annotated_metadata():
    assert Validator(Annotated[str, "a+"]) == Validator(str)
    assert Validator(Annotated[str, "a+"]).is_valid("b")
    for ignored in ("a+", 3.5, None, str, at.Gt):
        assert Validator(Annotated[int, ignored]) == Validator(int)

    class Positive:
        def __call__(self, value):
            return value > 0

    for predicate in (Positive(), (0).__lt__, lambda value: value > 0):
        v = Validator(Annotated[int, predicate])
        assert v == Validator(Annotated[int, at.Predicate(predicate)]) and v.is_valid(1) and not v.is_valid(-1)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        assert not Validator(Annotated[int, print]).is_valid(5)
    assert printed.getvalue() == "5\n"
    for unchecked in (at.Timezone(None), at.Unit("m")):
        with pytest.raises(NotImplementedError):
            Validator(Annotated[int, unchecked])


class Marker:
    """Metadata of no constraint package, carrying what it is given."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)


def check_metadata_read_by_name():
    for marker, constraint in [
        (Marker(ge=1), at.Ge(1)),
        (Marker(gt=1), at.Gt(1)),
        (Marker(le=1), at.Le(1)),
        (Marker(lt=1), at.Lt(1)),
        (Marker(min_length=1), at.MinLen(1)),
        (Marker(max_length=1), at.MaxLen(1)),
        (Marker(multiple_of=3), at.MultipleOf(3)),
        (Marker(ge=None, max_length=2), at.MaxLen(2)),
    ]:
        assert Validator(Annotated[str | int, marker]) == Validator(Annotated[str | int, constraint]), marker.__dict__
    for marker in (Marker(pattern="a+", ge="b", max_length=1), Marker(pattern="a+", func=bool)):
        assert Validator(Annotated[str, marker]) == Validator(Annotated[str, re.compile("a+")])
    assert Validator(Annotated[str, Marker(pattern="a", flags=re.I)]).is_valid("A")
    for pattern in (None, 3):
        with pytest.raises(NotImplementedError, match=f"^the pattern {pattern} cannot constrain a schema"):
            Validator(Annotated[str, Marker(pattern=pattern)])


def check_func_markers():
    def double(value):
        return value * 2

    v = Validator(Annotated[int, Marker(func=double)])
    assert v == Validator(Annotated[int, at.Predicate(double)])
    # The result decides, and is dropped.
    assert v.ensure(3) == 3 and not v.is_valid(0)
    assert Validator(Annotated[int, Marker(func="double")]) == Validator(int)

    class Called:
        func = staticmethod(lambda value: False)

        def __call__(self, value):
            return True

    assert Validator(Annotated[int, Called()]).is_valid(3)


def check_deprecated_markers():
    for deprecated in (typing_extensions.deprecated, warnings.deprecated):
        v = Validator(Annotated[object, deprecated("old")])
        # (value, what the marker raises for it)
        for value, raised in [(3, "TypeError"), ("s", "TypeError"), (None, "TypeError"), (len, "AttributeError")]:
            error = first_failure(v, value)
            assert error.code == "predicate_error" and f"raised {raised}" in error.expected, value

        def old_function():
            pass

        class Old:
            pass

        assert v.is_valid(old_function) and v.is_valid(Old)
        assert old_function.__deprecated__ == Old.__deprecated__ == "old"
        with pytest.warns(DeprecationWarning, match="old"):
            Old()


def check_unresolved_names():
    @dataclasses.dataclass
    class Point:
        x: "Missing"  # noqa: F821

    class Movie(TypedDict):
        title: "Missing"  # noqa: F821

    class Pair(typing.NamedTuple):
        x: "Missing"  # noqa: F821

    for schema in (Point, Movie, Pair):
        with pytest.raises(NameError, match="Missing"):
            Validator(schema)


def check_refused_generics():
    for schema in (collections.abc.Sequence[int], collections.abc.Mapping[str, int], type[int]):
        with pytest.raises(NotImplementedError):
            Validator(schema)


def check_refused_patterns():
    for pattern in (r"a(?=b)", r"(?<!a)b", r"(a)\1", r"(?P<x>a)(?P=x)", r"(?>ab)", r"a\Z", r"\N{DIGIT ONE}",
                    r"a(?#note)b", r"a{,3}", r"\0", r"a\012"):
        with pytest.raises(ValueError):
            Validator(Annotated[str, re.compile(pattern)])
    for compiled in (re.compile(r"(?a)\w"), re.compile(r"\w", re.ASCII), re.compile(rb"a")):
        with pytest.raises(NotImplementedError):
            Validator(Annotated[str, compiled])


type _X = int | list[_Y]
type _Y = str | dict[str, _X]


def check_definition_order():
    P = recursive(lambda t: union(int, [t]))
    Q = recursive(lambda t: union(str, [t]))
    pairs = (
        (Validator(union(_X, _Y)), Validator(union(_Y, _X))),
        (union(P, Q), union(Q, P)),
        (Validator({"a": P, "b": Q}), Validator({"b": Q, "a": P})),
    )
    for first, second in pairs:
        assert first != second and first.is_equivalent(second)
    # Keys in name order, each definition as its text.
    assert repr(pairs[2][0]) == repr(pairs[2][1]) == f"{{'a': {P!r}, 'b': {Q!r}}}"
    # Each union prints first the definition its build met first.
    assert (repr(pairs[1][0]), repr(pairs[1][1])) == (f"{P!r} | {Q!r}", f"{Q!r} | {P!r}")
    # One recursive definition alone compares in any order.
    assert union(P, int) == union(int, P) and Validator({"a": P, "b": P}) == Validator({"b": P, "a": P})


def check_union_print_order():
    P = recursive(lambda t: union(int, [t]))
    Q = recursive(lambda t: union(str, [t]))

    class Early:
        pass

    class Late:
        pass

    assert repr(P) == "recursive(lambda X: int | list[X])"
    # (the union, its text): by kind and by a literal's text whatever the
    # order written, and in the build's order where a definition or a named
    # object (a class, a bound) tells two alternatives of one kind apart.
    cases = [
        (Validator(str | int), "int | str"),
        (Validator(int | str), "int | str"),
        (union(P, str), f"str | {P!r}"),
        (union(str, P), f"str | {P!r}"),
        (Validator(Literal["b", "a"]), "Literal['a'] | Literal['b']"),
        (union(P, Q), f"{P!r} | {Q!r}"),
        (union(Q, P), f"{Q!r} | {P!r}"),
        (union(Late, Early), "Late | Early"),
        (union(Early, Late), "Early | Late"),
        (union(uncached(int, at.Ge(5)), uncached(int, at.Ge(1))), "Annotated[int, Ge(5)] | Annotated[int, Ge(1)]"),
        (union(uncached(int, at.Ge(1)), uncached(int, at.Ge(5))), "Annotated[int, Ge(1)] | Annotated[int, Ge(5)]"),
    ]
    assert [repr(v) for v, _ in cases] == [text for _, text in cases]
    # Named objects still compare by value.
    assert union(Late, Early) == union(Early, Late)


type _L[T] = list[T]


def check_alias_spellings():
    with pytest.raises(NotImplementedError, match="is a forward reference"):
        Validator(typing.TypeAliasType("J", "int | list[J]"))
    T = typing.TypeVar("T")
    for generic in (_L, _L[int], typing.TypeAliasType("M", list[T], type_params=(T,))):
        with pytest.raises(NotImplementedError):
            Validator(generic)


class OwnBaseException(BaseException):
    pass


def raising_hooks(error):
    # A predicate, a constant whose __eq__, __hash__ and ordering raise
    # `error` and a class whose instance hook does, armed only while asked:
    # typing's caches keep the constants and hash and compare them too.
    armed = [False]

    def fire():
        if armed[0]:
            raise error

    def predicate(value):
        fire()
        return True

    class Token:
        def __eq__(self, other):
            fire()
            return self is other

        def __hash__(self):
            fire()
            return id(self)

        def __lt__(self, other):
            fire()
            return id(self) < id(other)

        def __gt__(self, other):
            fire()
            return id(self) > id(other)

    class Hooked(type):
        def __instancecheck__(cls, instance):
            fire()
            return True

    class Hook(metaclass=Hooked):
        pass

    return armed, predicate, Token, Hook


def two_bounds(Token):
    # Tokens ordered by id: values above the greater are above the lesser.
    lesser, greater = sorted((Token(), Token()), key=id)
    return Validator(Annotated[object, at.Gt(greater)]), Validator(Annotated[object, at.Gt(lesser)])


FATAL_ERRORS = (KeyboardInterrupt, SystemExit, GeneratorExit, OwnBaseException, MemoryError, RecursionError)


def check_fatal_exceptions():
    for error in FATAL_ERRORS:
        armed, predicate, Token, Hook = raising_hooks(error)
        asked = Validator(Annotated[int, at.Predicate(predicate)])
        left, right = Validator(Literal[Token()]), Validator(Literal[Token()])
        narrow, wide = two_bounds(Token)
        calls = (
            lambda: Validator(Literal[1]).relation_to(asked),
            lambda: Validator(Literal[1]).relation_to(Hook),
            lambda: narrow.relation_to(wide),
            lambda: asked.is_valid(1),
            lambda: left == right,
            lambda: hash(left),
        )
        for call in calls:
            armed[0] = True
            try:
                with pytest.raises(error):
                    call()
            finally:
                armed[0] = False


def check_ordinary_exceptions():
    armed, predicate, Token, Hook = raising_hooks(ValueError)
    asked = Validator(Annotated[int, at.Predicate(predicate)])
    token = Token()
    left, right, same = Validator(Literal[token]), Validator(Literal[Token()]), Validator(Literal[token])

    class OrderingOnly(Token):
        def __eq__(self, other):
            return self is other

        __hash__ = object.__hash__

    # Each question is decided while nothing raises.
    questions = [(Literal[1], asked, "not_subset"), (Literal[1], Hook, "not_subset")]
    questions += [(*two_bounds(raising), "undecided") for raising in (Token, OrderingOnly)]
    assert all(Validator(a).relation_to(b) != "undecided" for a, b, _ in questions)
    armed[0] = True
    try:
        assert not asked.is_valid(1)
        # A literal checked as validation checks it fails; two constants
        # compared with each other leave the question open.
        assert [Validator(a).relation_to(b) for a, b, _ in questions] == [answer for _, _, answer in questions]
        assert left != right and left == same
        # Left out of the hash: the literals of any constants whose __hash__
        # raises hash alike.
        assert hash(left) == hash(right) == hash(same)
    finally:
        armed[0] = False


class Color(enum.Enum):
    RED = 1
    BLUE = 2


def check_repr_that_rebuilds_otherwise():
    names = {**vars(typing), **vars(tessolin)}
    records = union({"a": int}, {"b": str})
    with pytest.raises(TypeError, match=r"`repr\(validator\)` gives an expression that rebuilds every form but"):
        pickle.dumps(records)
    assert repr(records) == "{'a': int} | {'b': str}"
    merged = eval(repr(records), names)
    assert merged == {"a": int, "b": str} and Validator(merged) != records
    beside_none = union(None, {"a": int})
    assert repr(beside_none) == "None | {'a': int}"
    with pytest.raises(TypeError):
        eval(repr(beside_none), names)
    # (schema, its repr)
    for schema, text in [
        (Literal[Color.RED], "Literal[<Color.RED: 1>]"),
        (Literal["x" * 79], "Literal['" + "x" * 79 + "...]"),
        (Literal["x" * 78], "Literal['" + "x" * 78 + "']"),
        (Annotated[int, at.Ge(10**80)], "Annotated[int, Ge(1" + "0" * 79 + "...)]"),
        (Annotated[str, re.compile("a+")], "Annotated[str, Regex('a+')]"),
        (Literal[math.inf], "Literal[inf]"),
        (Annotated[float, at.Le(math.inf)], "Annotated[float, Le(inf)]"),
        (Literal[math.nan], "Literal[nan]"),
        (Literal[complex("inf+1j")], "Literal[(inf+1j)]"),
        (Literal[complex(1, math.nan)], "Literal[(1+nanj)]"),
    ]:
        assert repr(Validator(schema)) == text
    for text in ("Literal[inf]", "Annotated[float, Le(inf)]", "Literal[nan]", "Literal[(inf+1j)]",
                 "Literal[(1+nanj)]"):
        with pytest.raises(NameError):
            eval(text, {**names, "Le": at.Le})
    assert not hasattr(tessolin, "Regex")


class Num(enum.IntEnum):
    ONE = 1
    TWO = 2


SENTINEL = object()


EQUAL_TOKENS = (EqualsAny(0), EqualsAny(1))


def positive(value):
    return value > 0


def uncached(base, *metadata):
    # typing caches Annotated forms by equality, so Annotated[int,
    # MultipleOf(2.0)] may come back as an earlier Annotated[int,
    # MultipleOf(2)]; an ignored object of its own keeps this one apart.
    return Annotated[base, *metadata, object()]


def nested_lists_of(schema, depth):
    for _ in range(depth):
        schema = list[schema]
    return schema


def record_of(n, first):
    return {"k0": first, **{f"k{i}": Annotated[int, at.Ge(0)] for i in range(1, n)}}


class OneField(TypedDict):
    a: int


def one_shorter(schema, n, answer):
    # At most n items vs at most n - 1: the counterexample holds n.
    return Annotated[schema, at.MaxLen(n)], Annotated[schema, at.MaxLen(n - 1)], answer


def against_bs(pattern, answer):
    return Annotated[str, re.compile(pattern)], Annotated[str, re.compile("b*")], answer


# Whether the engine's ICU is a later one than Debian 12's ICU 72: it knows
# the digits of Unicode 16 (U+10D40, GARAY DIGIT ZERO), and \d and \w cost
# more states.
LATER_ICU = Validator(Annotated[str, re.compile(r"\d")]).is_valid("\U00010D40")
# The first undecided count of \d{n} and \w{n} vs b*.
DIGITS_UNDECIDED, WORDS_UNDECIDED = (164, 13) if LATER_ICU else (186, 14)


TREE = recursive(lambda t: union(int, [t]))
NATURAL_TREE = recursive(lambda t: union(Annotated[int, at.Ge(0)], [t]))
G0, G1 = at.Ge(0), at.Ge(1)

# The README's list of what the relation decisions leave "undecided", one
# group of rows per item: the phrase the README states it with, then
# (first schema, other schema, answer) for its examples and for the nearest
# question that is still decided.
UNDECIDED = [
    ("an inclusion that follows from comparing the two schemas' constraints is still decided (`Annotated[int, "
     "MultipleOf(8192)]` vs `Annotated[int, MultipleOf(64)]` is \"subset\")",
     [(Annotated[int, at.MultipleOf(8192)], Annotated[int, at.MultipleOf(64)], "subset"),
      (Annotated[int, at.MultipleOf(64)], Annotated[int, at.MultipleOf(8192)], "undecided")]),
    ("but for divisors only where the divisors and the values they divide are all ints or all floats, or where a "
     "float divisor is a whole number on ints that its own schema bounds within ±`2**53` (see \"Float divisors\"): "
     "`Annotated[float, MultipleOf(2)]` vs `Annotated[float, MultipleOf(1)]` and `Annotated[int, MultipleOf(20)]` vs "
     "`Annotated[int, MultipleOf(5.0)]` are undecided, while `Annotated[float, MultipleOf(1.5)]` vs `Annotated[float, "
     "MultipleOf(0.5)]` and `Annotated[int, MultipleOf(6.0), Ge(0), Le(100)]` vs `Annotated[int, MultipleOf(3)]` are "
     "\"subset\"",
     [(uncached(float, at.MultipleOf(2)), uncached(float, at.MultipleOf(1)), "undecided"),
      (uncached(int, at.MultipleOf(20)), uncached(int, at.MultipleOf(5.0)), "undecided"),
      (uncached(int, at.MultipleOf(20.0)), uncached(int, at.MultipleOf(5)), "undecided"),
      (uncached(int, at.MultipleOf(6.0), at.Ge(0), at.Le(100)), uncached(int, at.MultipleOf(3)), "subset"),
      (uncached(int, at.MultipleOf(6.0), at.Ge(0), at.Le(100)), uncached(int, at.MultipleOf(4)), "not_subset"),
      (uncached(int, at.MultipleOf(6), at.Ge(0), at.Le(100)), uncached(int, at.MultipleOf(3.0), G0, at.Le(100)),
       "subset"),
      (uncached(int, at.MultipleOf(6.0), at.Ge(0)), uncached(int, at.MultipleOf(3)), "undecided"),
      (uncached(float, at.MultipleOf(2)), uncached(float, at.MultipleOf(1.0)), "undecided"),
      (uncached(float, at.MultipleOf(1.5)), uncached(float, at.MultipleOf(0.5)), "subset"),
      (uncached(float, at.MultipleOf(2.0)), uncached(float, at.MultipleOf(1.0)), "subset"),
      (uncached(int, at.MultipleOf(4)), uncached(int, at.MultipleOf(2)), "subset")]),
    ("A literal of the first schema whose constant speaks for its equal values (see \"Other literal constants\") is "
     "decided too, except where an item says otherwise: it is checked directly against the other schema "
     "(`Literal[2**70]` vs `Annotated[int, Predicate(f)]` is \"subset\" for an `f` that accepts `2**70`)",
     [(Literal[2**70], Annotated[int, at.Predicate(positive)], "subset"),
      (Literal[-(2**70)], Annotated[int, at.Predicate(positive)], "not_subset")]),
    ("**Predicates.** A question that turns on a predicate: `int` vs `Annotated[int, Predicate(f)]`, and "
     "`Annotated[int, Predicate(f)]` vs `str`, since `f` may accept no int at all",
     [(int, Annotated[int, at.Predicate(positive)], "undecided"),
      (Annotated[int, at.Predicate(positive)], str, "undecided")]),
    ("**Divisors above 4096.** A divisor above 4096, or divisors whose least common multiple is above 4096: "
     "`Annotated[int, MultipleOf(2048)]` vs `Annotated[int, MultipleOf(3)]` (6144), `Annotated[int, "
     "MultipleOf(4097)]` vs `str`",
     [(Annotated[int, at.MultipleOf(2048)], Annotated[int, at.MultipleOf(3)], "undecided"),
      (Annotated[int, at.MultipleOf(1024)], Annotated[int, at.MultipleOf(3)], "not_subset"),
      (Annotated[int, at.MultipleOf(4097)], str, "undecided")]),
    ("**Float divisors.** A divisor on floats (`Annotated[float, MultipleOf(1)]` vs `str`), and a float divisor on "
     "ints unless it is a whole number and its own schema bounds those ints within ±`2**53`",
     [(Annotated[float, at.MultipleOf(1)], str, "undecided"),
      (uncached(int, at.MultipleOf(5.0)), str, "undecided"),
      (uncached(int, at.MultipleOf(2.0), at.Ge(1), at.Le(2**53)), str, "not_subset"),
      (uncached(int, at.MultipleOf(2.0), at.Ge(1), at.Le(2**53 + 1)), str, "undecided"),
      (Annotated[int, at.Ge(0), at.Le(10)], uncached(int, at.MultipleOf(5.0)), "undecided"),
      (Annotated[int, at.Ge(0), at.Le(10)], uncached(int, at.MultipleOf(5)), "not_subset"),
      (Annotated[int, at.MultipleOf(1.5), at.Ge(0), at.Le(10)], str, "undecided")]),
    ("**Bounds.** A bound on a schema mixing ints and floats (`Annotated[int | float, Ge(-1)]` vs `Annotated[int | "
     "float, Ge(0)]`), a float bound on ints (`Annotated[int, Ge(0.5)]` vs `str`), and a bound on anything but ints "
     "and floats: strs, bytes, `Decimal` (`Annotated[str, Ge(\"b\")]` vs `int`)",
     [(Annotated[int | float, at.Ge(-1)], Annotated[int | float, G0], "undecided"),
      (Annotated[int, at.Ge(0.5)], str, "undecided"),
      (Annotated[str, at.Ge("b")], int, "undecided"),
      (Annotated[int, G0], str, "not_subset")]),
    ("**Lengths.** A question that needs a length bound above about 113 on a list or tuple of ints (the figure "
     "moves with the question: `Annotated[list[int], Len(n, 2 * n)]` vs `Annotated[list[int], Len(n + 1, 2 * n)]` "
     "is first undecided at n = 43, and `Annotated[list[int], MaxLen(n)]` vs `Annotated[list[int], MinLen(1)]` at "
     "n = 159; in the first example below it is about 177 for a list of strs and 358 for a list of `Any`), above "
     "about 272 on a str, or above about 4094 on bytes, also where a short counterexample exists",
     [(Annotated[list[int], at.MaxLen(114)], Annotated[list[int], at.MaxLen(113)], "undecided"),
      (Annotated[list[int], at.MaxLen(113)], Annotated[list[int], at.MaxLen(112)], "not_subset"),
      (list[int], Annotated[list[int], at.MaxLen(200)], "undecided"),
      (Annotated[str, at.MaxLen(273)], Annotated[str, at.MinLen(1)], "undecided"),
      (Annotated[str, at.MaxLen(272)], Annotated[str, at.MinLen(1)], "not_subset")]
     + [(Annotated[list[int], at.Len(n, 2 * n)], Annotated[list[int], at.Len(n + 1, 2 * n)], answer)
        for n, answer in ((43, "undecided"), (42, "not_subset"))]
     + [(Annotated[list[int], at.MaxLen(n)], Annotated[list[int], at.MinLen(1)], answer)
        for n, answer in ((159, "undecided"), (158, "not_subset"))]),
    ("in the first example below it is about 177 for a list of strs and 358 for a list of `Any`), above about 272 "
     "on a str, or above about 4094 on bytes",
     [(Annotated[list[str], at.MaxLen(178)], Annotated[list[str], at.MaxLen(177)], "undecided"),
      (Annotated[list[str], at.MaxLen(177)], Annotated[list[str], at.MaxLen(176)], "not_subset"),
      (Annotated[list[Any], at.MaxLen(359)], Annotated[list[Any], at.MaxLen(358)], "undecided"),
      (Annotated[list[Any], at.MaxLen(358)], Annotated[list[Any], at.MaxLen(357)], "not_subset"),
      (Annotated[bytes, at.MaxLen(4095)], Annotated[bytes, at.MinLen(1)], "undecided"),
      (Annotated[bytes, at.MaxLen(4094)], Annotated[bytes, at.MinLen(1)], "not_subset")]),
    ("These figures hold for lists of scalars; a list of structured items meets the budgets far sooner: "
     "`Annotated[L, MaxLen(n)]` vs `Annotated[L, MaxLen(n - 1)]` is first undecided at n = 12 for a list `L` of a "
     "TypedDict with one field, 10 for `list[tuple[int, int]]` and 6 for `list[list[list[int]]]`, against 114 for "
     "`list[int]`",
     [row for items, n in ((OneField, 12), (tuple[int, int], 10), (list[list[int]], 6), (int, 114))
      for row in (one_shorter(list[items], n, "undecided"), one_shorter(list[items], n - 1, "not_subset"))]),
    ("And length bounds on dicts and records, of any size and on either side: `dict[str, int]` vs `Annotated[dict[str, "
     "int], MinLen(1)]`, whose counterexample is `{}`",
     [(dict[str, int], Annotated[dict[str, int], at.MinLen(1)], "undecided"),
      (Annotated[{"a": int, "b?": int}, at.MinLen(2)], str, "undecided")]),
    ("**Sets.** A set or frozenset whose only counterexamples hold two elements of one kind (two numbers count as "
     "one kind, since `True == 1 == 1.0`), even two strs that are never equal",
     [(set[Literal["a", "b"]], union(set[Literal["a"]], set[Literal["b"]]), "undecided"),
      (set[bool | str], union(set[bool], set[str]), "not_subset")]),
    ("And length bounds in a question between two set or two frozenset schemas, unless the empty set of a first "
     "schema without a bound answers it",
     [(Annotated[set[int], at.MaxLen(1)], Annotated[set[int], at.MinLen(1)], "undecided"),
      (set[int], Annotated[set[int], at.MinLen(1)], "not_subset")]),
    ("**Dict keys.** Key schemas other than literals and the scalar kinds: `dict[tuple[int, int], int]` vs "
     "`dict[tuple[int, int], str]`",
     [(dict[tuple[int, int], int], dict[tuple[int, int], str], "undecided"),
      (dict[int, int], dict[int, str], "not_subset")]),
    ("has no data type mixed in (not an `IntEnum` or `StrEnum`: `Num` vs `Literal[Num.ONE, Num.TWO]` is undecided)",
     [(Num, Literal[Num.ONE, Num.TWO], "undecided"),
      (Color, Literal[Color.RED, Color.BLUE], "subset")]),
    ("So a metaclass that mixes `EnumType` with `abc.ABCMeta`, or with a mixin defining `__instancecheck__`, leaves "
     "the enum undecided",
     [(Registered, Literal[Registered.A], "undecided")]),
    ("**Constants compared by identity in the other schema.** An enum member or another constant compared by "
     "identity (`object()`, a function) as a literal of the other schema, also under a complement there, or as a "
     "literal of the first schema against the complement of a kind or class",
     [(None, Literal[Color.RED], "undecided"),
      (int, Literal[SENTINEL], "undecided"),
      (Color, complement(Literal[Color.RED]), "undecided"),
      (Literal[Color.RED], complement(int), "undecided"),
      (Literal[Color.RED], int, "not_subset")]),
    ("is undecided against most schemas, also where the constant does not lie in the other schema "
     "(`Literal[Decimal(\"1\")]` vs `str`)",
     [(Literal[Decimal("1")], str, "undecided"),
      (Literal[1.5], str, "not_subset")]),
    ("A `complex` literal is decided only where its constant lies in the other schema: `Literal[1j]` vs `str` is "
     "undecided",
     [(Literal[1j], str, "undecided"),
      (Literal[1j], complex, "subset")]),
    ("**Big ints and lone surrogates.** Ints outside the signed 64-bit range (`2**63` and up, below `-2**63`) and "
     "strs holding lone surrogates, as bounds or divisors the answer turns on, or as literals of the other schema",
     [(Annotated[int, G0], Annotated[int, at.Ge(2**63)], "undecided"),
      (Annotated[int, G0], Annotated[int, at.Ge(2**63 - 1)], "not_subset"),
      (int, Literal[2**70], "undecided"),
      (str, Literal["\ud800"], "undecided")]),
    ("**Classes with their own instance checks** (a metaclass whose `__instancecheck__` or `__subclasscheck__`, "
     "found as Python finds it along the metaclass's MRO, is not `type`'s own, whatever `getattr` shows; abstract "
     "base classes included): `int` vs `collections.abc.Sized`",
     [(int, collections.abc.Sized, "undecided"),
      (AdmitsAll, Base, "undecided"),
      (Literal[EQUAL_TOKENS[0]], Annotated[EqualsAny, at.Predicate(lambda t: t.n == 0)], "undecided")]),
    ("**Recursive schemas.** Unfolding a recursive schema finds counterexamples (`recursive(lambda t: union(int, "
     "[t]))` vs `int | list[int]` is \"not_subset\"), but a question with a recursive schema on either side whose "
     "answer turns on a bound, divisor, length or pattern stays undecided",
     [(TREE, int | list[int], "not_subset"),
      (TREE, NATURAL_TREE, "undecided"),
      (int, NATURAL_TREE, "undecided")]),
    ("schemas of more than 64 nodes (a record of 32 keys of `Annotated[int, Ge(0)]`, two nodes each, vs the same "
     "with one `Ge(1)`) or nested more than 5 deep, each container, union and `Annotated` and the scalar inside "
     "counting a level",
     [(record_of(32, Annotated[int, G0]), record_of(32, Annotated[int, G1]), "undecided"),
      (record_of(31, Annotated[int, G0]), record_of(31, Annotated[int, G1]), "not_subset"),
      (nested_lists_of(Annotated[int, G0] | None, 3), nested_lists_of(Annotated[int, G1] | None, 3), "undecided"),
      (nested_lists_of(Annotated[int, G0] | None, 2), nested_lists_of(Annotated[int, G1] | None, 2), "not_subset")]),
    ("**Patterns and work budgets.** A pattern whose automaton needs more than about 4090 states. The automaton "
     "reads UTF-8 bytes and is not minimised: each repetition of a character class costs the states that its "
     "characters' UTF-8 forms pass through, shared where they agree: 1 for `a` or `[0-9]`, 2 for `é`, 3 for `中`, 8 "
     "for `\\s`, 9 for `.`, 22 for `\\d` and about 300 for `\\w`",
     [row for unit, cost in (("a", 1), ("[0-9]", 1), ("é", 2), ("中", 3), (r"\s", 8), (".", 9))
      for row in (against_bs(f"{unit}{{{4096 // cost}}}", "undecided"),
                  against_bs(f"{unit}{{{4080 // cost}}}", "not_subset"))]
     + [against_bs(rf"\d{{{DIGITS_UNDECIDED}}}", "undecided"), against_bs(rf"\d{{{DIGITS_UNDECIDED - 1}}}", "not_subset"),
        against_bs(rf"\w{{{WORDS_UNDECIDED}}}", "undecided"), against_bs(rf"\w{{{WORDS_UNDECIDED - 1}}}", "not_subset")]),
    ("So `Annotated[str, re.compile(r\"\\d{186}\")]` and `Annotated[str, re.compile(r\".{455}\")]` vs `Annotated[str, "
     "re.compile(\"b*\")]` are undecided, while `\\d{185}`, `.{454}` and `a{4086}` are decided (`a{4087}` is not)",
     [against_bs(r"\d{186}", "undecided"),
      against_bs(r".{455}", "undecided"),
      against_bs(r"\d{185}", "undecided" if LATER_ICU else "not_subset"),
      against_bs(r"\d{100}", "not_subset"),
      against_bs(r".{454}", "not_subset"),
      against_bs("a{4086}", "not_subset"),
      against_bs("a{4087}", "undecided")]),
    ("A later ICU knows more digits and word characters, which cost more states: with the ICU 78 of Debian "
     "unstable, `\\d{164}` and `\\w{13}` are already undecided",
     [against_bs(pattern, "undecided" if LATER_ICU else "not_subset") for pattern in (r"\d{164}", r"\w{13}")]),
    ("A pattern that must remember its last k characters needs `2**k` states: `(a|b)*a(a|b){11}` remembers 12, and "
     "`Annotated[str, re.compile(\"(a|b)*a(a|b){11}\")]` vs `Annotated[str, re.compile(\"b*\")]` is undecided",
     [against_bs("(a|b)*a(a|b){11}", "undecided"),
      against_bs("(a|b)*a(a|b){10}", "not_subset")]),
    ("after `b` a text may still match `b*`, after `a` not, so `Annotated[str, re.compile(\"[ab]{2044}\")]` vs "
     "`Annotated[str, re.compile(\"b*\")]` is undecided and `[ab]{2043}` decided",
     [against_bs("[ab]{2044}", "undecided"),
      against_bs("[ab]{2043}", "not_subset"),
      # One state of the other's complement a step: decided.
      (Annotated[str, re.compile("[ab]{2044}")], Annotated[str, re.compile("[ab]*")], "subset"),
      (Annotated[str, re.compile("a{2044}")], Annotated[str, re.compile("b*")], "not_subset")]),
    ("A pattern with `\\b` or `\\B` has no automaton: `Annotated[str, re.compile(r\"\\bx\")]` vs `int` is undecided",
     [(Annotated[str, re.compile(r"\bx")], int, "undecided"),
      (Annotated[str, re.compile(r"a\B")], Annotated[str, re.compile("b*")], "undecided"),
      (Annotated[str, re.compile("x")], int, "not_subset")]),
]
UNDECIDED_ROWS = [(item, first, other, answer) for item, rows in UNDECIDED for first, other, answer in rows]


def check_records_read_a_changed_dict_again():
    # A predicate that rewrites a later field is seen; one that leaves the
    # dict alone changes nothing.
    data = {"a": 1, "b": 2}

    def rewrite(value):
        data["b"] = "x"
        return True

    assert Validator({"a": Annotated[int, at.Predicate(lambda v: True)], "b": int}).is_valid(data)
    v = Validator({"a": Annotated[int, at.Predicate(rewrite)], "b": int})
    assert not v.is_valid(data)
    data["b"] = 2
    assert first_failure(v, data).code == "int_type"


CLEARED_WATCHER = """
import ctypes, json
from typing import Annotated
from annotated_types import Predicate

api = ctypes.pythonapi
CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
other = CALLBACK(lambda *event: 0)
api.PyDict_AddWatcher.argtypes = [CALLBACK]
api.PyDict_ClearWatcher.argtypes = [ctypes.c_int]
# The first free id, which the module takes when it is imported.
taken = api.PyDict_AddWatcher(other)
api.PyDict_ClearWatcher(taken)
from tessolin import Validator

data = {}

def spoil(value):
    data["b"] = "x"
    return True

def clear_then_spoil(value):
    api.PyDict_ClearWatcher(taken)
    return spoil(value)

def accepts_spoiled(predicate):
    data.clear()
    data.update(a=1, b=2)
    return Validator({"a": Annotated[int, Predicate(predicate)], "b": int}).is_valid(data)

answers = [accepts_spoiled(spoil), accepts_spoiled(clear_then_spoil), accepts_spoiled(spoil)]
answers.append(api.PyDict_AddWatcher(other) == taken)
answers.append(accepts_spoiled(spoil))
print(json.dumps(answers))
"""


def check_cleared_watcher_id():
    # Seen while watched; unseen in the check that clears the id; seen again
    # after it; unseen once another owner has the id.
    assert run_fresh(CLEARED_WATCHER) == [False, True, False, True, True]


CLAIMS = [
    ("accepts 127 nested lists and refuses 128", check_recursion_entries),
    ("at most 128 levels of recursion", check_recursion_entries),
    ("accepts 203 nested lists and refuses 204", check_schema_levels),
    ("at most 512 levels of nesting", check_schema_levels),
    ("A JSON document nests at most 200 arrays and objects: 200 parse, the 201st", check_json_nesting),
    ('"recursion limit exceeded at line 1 column 201"', check_json_nesting),
    ("at most 4300 characters, its sign included", check_json_integer_text),
    ("128, 128 and 100000", check_schema_limits),
    ("`Union[...]`, which `int \\| str` also is on CPython 3.14, a `NewType`), Python asks that form's own `\\|` "
     "first, and `x \\| v` is a `typing.Union`, not a validator: write `v \\| x` or `union(x, v)`",
     check_union_operator),
    ("`union()` equals `nothing` and `intersection()` equals `anything`, though they are new objects",
     check_empty_combinations),
    ("where `expected` and `value` are text (`'int'` and `\"'s'\"` for the str `'s'` checked against `int`)",
     check_error_entries),
    ("a record's failures on its declared keys come in the order `repr` shows those keys, whatever the value's order "
     "(`{\"b\": int, \"a\": int}` reports `a` first)", check_error_entries),
    ("failures on keys it does not declare come after them, in the value's own order (`Validator({\"b\": int})` on "
     "`{\"z\": 1, \"c\": 1}` reports `b`, then `z`, then `c`), from JSON input too", check_undeclared_key_order),
    ("is not the value of a one-value `Literal`", check_literal_codes),
    ("(\"one of: the literal 'a', the literal 'b'\")", check_literal_codes),
    ("reports the failures of the alternative that got deepest into the value", check_union_report),
    ("On a tie the alternative that comes first wins", check_union_report),
    ("a JSON `1` is an `int`, which `float` refuses (write `int | float`)", check_loaded_kinds),
    ("`tuple`, `set`, `frozenset`, `bytes` and classes that no loaded value is an instance of (a dataclass, a named "
     "tuple, a subclass of `list`) never match a loaded document", check_loaded_kinds),
    ("`Validator(collections.abc.Sequence).load(\"[1]\")` is `[1]`, and `Mapping`, `numbers.Number` and "
     "`SupportsInt` match as well", check_loaded_kinds),
    ("the pattern must match the WHOLE string (a full match, not a search: `\"a+\"` refuses `\"baa\"` and "
     "`\"aab\"`)", check_whole_string_match),
    ("U+0301 is a word character for the engine and not for `re`", check_word_characters),
    ("an `IntEnum` member or an `int` subclass instance; relation decisions count this too", check_exact_literals),
    ("two elements of one kind (two numbers count as one kind, since `True == 1 == 1.0`)", check_sets_of_one_group),
    ("is an instance for validation, while the decisions count only the members that iterating the enum yields: "
     "`Validator(Color).relation_to(Literal[Color.RED, Color.BLUE])` is \"subset\" although `object.__new__(Color)` "
     "is valid for `Color` only", check_trust_boundary),
    ("(`object.__new__(Color)`; `int.__new__(Num, 1)` for an `IntEnum` `Num`, a second object equal to `Num.ONE`; "
     "an object given `__class__ = Color`; a member deleted from the enum's maps after the class was made)",
     check_trust_boundary),
    ("With `class Cls(Other)`, `Validator(Cls).relation_to(Other)` is \"subset\", although an instance of `class "
     "Sub(Cls, metaclass=Drop)`, whose `mro()` leaves `Other` out, is valid for `Cls` only", check_trust_boundary),
    ("that a class's MRO holds the MROs of its bases and no other class", check_trust_boundary),
    ("With `K = 10**6`, `Validator(Literal[K]).relation_to(Annotated[int, at.Predicate(lambda v: v is K)])` is "
     "\"subset\", although `int(str(K))` is valid for the literal only", check_trust_boundary),
    ("a key schema that `Annotated` narrows with a constraint or predicate (`dict[Annotated[int, Ge(0)], V]`, or "
     "such a key clause in a dict literal) is refused with `NotImplementedError`", check_annotated_keys_refused),
    ('a `str` subclass instance or `StrEnum` member that hashes and compares like `"key"` is that key, in validation '
     'and in relation decisions alike, while a key of another type is an undeclared key whatever it compares equal '
     'to, and `dict[Literal["key"], X]` admits only the exact `str`', check_keys_equal_to_a_field_name),
    ("a leading `]-` in a class, which `re` reads as a range, `\\<`, `\\>`, `\\b{start}`, a count with blanks in "
     "its braces, a `$` that `re` would also match before a final newline, and under the verbose flag a non-ASCII "
     "blank, which `re` does not skip, or a comment ending in a backslash, which `re` runs on past its line feed, "
     "...) are refused", check_divergent_spellings_refused),
    ("the verbose flag counts only within its own group, and a verbose comment may hold any text",
     check_divergent_spellings_refused),
    ("Also refused, where an escape says what is meant: a `{` that starts no count, which `re` reads as a literal "
     "brace (`{(\\w+)}`, `{{\\s*(\\w+)\\s*}}`: write `\\{`, as in `\\{(\\w+)}`), and under the verbose flag a "
     "blank or `#` inside a class, which `re` keeps and the engine skips (`[ \\t]+`, `[^ ]+`: escape it, as in "
     "`[\\ \\t]+`, and write a blank outside ASCII by its code, as `\\xa0`)", check_spellings_meant_by_escaping),
    ("Only the `repr` that writes the offending value into an error message is let off a `RecursionError` or an "
     "ordinary exception (a linked chain of 500 dataclass nodes has no `repr` at Python's default recursion limit, "
     "Python's own included; a `__repr__` may raise `ValueError`): the value's text is then \"<unrepresentable>\" "
     "and the `ValidationError` is raised", check_repr_too_deep),
    ("they list an enum only when it has at most 512 members, has no data type mixed in (not an `IntEnum` or "
     "`StrEnum`: `Num` vs `Literal[Num.ONE, Num.TWO]` is undecided), is not a `Flag`, defines no `_missing_` "
     "(itself or through a base other than `Enum`), was given no `__new__` after it was made, holds in its "
     "`__members__` and `_value2member_map_` only members that iterating it yields", check_enums_that_make_members),
    ("every hook of its metaclass that calling, indexing, iterating, sizing or instance-testing the class goes "
     "through (`__call__`, `__getitem__`, `__iter__`, `__len__`, `__contains__`, `__instancecheck__`, ..., and the "
     "enum machinery's own), looked up along the metaclass's MRO as Python looks it up, resolves to the entry it "
     "resolves to on `EnumType`", check_enums_that_make_members),
    ("while one that only adds a `__repr__` does not", check_enums_that_make_members),
    ("A constant speaks for its equal values only when it is exactly an `int`, `bool`, `str`, `bytes`, `float` or "
     "`complex` (a zero is checked with both signs) or `None`, an object compared by identity (the `__eq__` that "
     "Python finds along its class's MRO is `object`'s own, whatever `getattr` shows), or a member of a listed "
     "enum. A literal of any other constant (a `Decimal`, `Fraction`, `date` or dataclass instance, an instance of a "
     "subclass of a builtin type) is undecided against most schemas", check_literals_with_differing_equals),
    ("and where values equal to it may fare differently there (`Decimal(\"1\")` beside `Decimal(\"1.0\")`)",
     check_literals_with_differing_equals),
    ("a str as its value is refused as a forward reference", check_alias_spellings),
    ("a generic alias (`type L[T] = list[T]`, bare or as `L[int]`) is refused with `NotImplementedError`",
     check_alias_spellings),
    ("`Validator(union(X, Y)) == Validator(union(Y, X))` is False, while `is_equivalent` is True",
     check_definition_order),
    ("`union(P, Q) == union(Q, P)` is False, and so is `Validator({\"a\": P, \"b\": Q}) == Validator({\"b\": Q, "
     "\"a\": P})`, although the two records' `repr`s are equal (a record prints its keys in name order, and a "
     "recursive definition as its text, not its number", check_definition_order),
    ("a union prints its alternatives in a canonical order, not as written: `Validator(str \\| int)` prints `int \\| "
     "str` and `union(P, str)` prints `str \\| recursive(lambda X: int \\| list[X])`, and alternatives of one kind "
     "that differ in a recursive definition or in an object they name (a class, a bound) print in the order the build "
     "met those, so `union(P, Q)` prints `P` first and `union(Q, P)` prints `Q` first", check_union_print_order),
    ("`RecursionError` stop the method and are raised by it, `==` and `hash()` included", check_fatal_exceptions),
    ("every `BaseException` that is not an `Exception` (`KeyboardInterrupt`, `SystemExit`, `GeneratorExit`, "
     "a user's own)", check_fatal_exceptions),
    ("makes `==` answer unequal and leaves the constant out of `hash()`", check_ordinary_exceptions),
    ("an ordinary exception counts as a failed check, also where a relation question checks a literal against the "
     "other schema (`Validator(Literal[1]).relation_to(Annotated[int, at.Predicate(f)])` is \"not_subset\" for an "
     "`f` that raises, and so for an instance hook)", check_ordinary_exceptions),
    ("raised by a constant's `__eq__` or ordering while a question compares two constants of the schemas (two "
     "bounds), it leaves the question undecided", check_ordinary_exceptions),
    ("(five build trees, the `.venv` and the Debian root)", check_five_build_trees),
    ("`make demo` puts the built module into `python/tessolin`, and the package imports from the source tree with "
     "`PYTHONPATH=python`:", check_demo_layout),
    ("`make bench` builds the project and runs the Python benchmarks in `bench/` (`bench/run.py`); peer libraries are "
     "measured in the same run when installed. The C++ benchmarks of the JSON parser and the pattern engine are no "
     "build target: build and run them by hand, from the repository root:", check_benchmarks),
    ("`list[...]` nested 128 deep around `int` reaches 129 levels) or built from validators", check_depth_refusals),
    ("each `Annotated[...]` and `\\|` counts a level) is refused earlier, while compiling, with `NotImplementedError` "
     '("schema nesting is too deep to compile")', check_depth_refusals),
    ("`Validator(TD).close()` keeps the openness of a TypedDict `TD`", check_close_after_open),
    ("gain a clause admitting any undeclared key, after the record's own clauses (an undeclared key that an earlier "
     "clause admits is judged by that clause: `Validator({\"a\": int, str: int}).open()` still refuses `{\"a\": 1, "
     "\"z\": \"s\"}`)", check_open_after_own_clauses),
    ("where the record has clauses (`{\"a?\": int, str: str}`), such a key is reported by the first clause "
     "instead, at the key's path, for the key where it fails that clause's key schema and for its value where that "
     "fails the clause's value schema: `{3: 1}` gets `string_type` at `(3,)` twice",
     check_undeclared_key_reported_by_first_clause),
    ("`{3: 1}` gets `string_type` at `(3,)` twice (its `value` `'3'`, then `'1'`), `{3: \"s\"}` once, for the key "
     "alone, and `extra_forbidden` comes only from a record with no clause",
     check_first_clause_reports_only_what_fails),
    ("The first clause is the first that `repr` prints, not the first written: `{\"a\": int, str: int, int: str}` "
     "prints as `{'a': int, int: str, str: int}`, so `{\"a\": 1, \"z\": \"s\"}`, which no clause admits, gets "
     "`int_type` at `('z',)` for its key alone, from JSON input too", check_first_clause_as_printed),
    ("(a list, dict or set) changed its size while it was being checked; a change that keeps the size can go unseen: "
     "`{\"a\": Annotated[int, Predicate(f)], str: int}` finds `{\"a\": 1, \"b\": 2}` valid for an `f` that replaces "
     "the key `\"b\"` of that dict by `\"c\"` (`d[\"c\"] = d.pop(\"b\")`)", check_mutation_seen_by_size),
    ("A container changed after its own check is over, by a predicate further on, is not looked at again, and the "
     "answer is about the value as it was when checked: `tuple[list[int], Annotated[int, Predicate(f)]]` finds "
     "`([1], 5)` valid for an `f` that appends `\"x\"` to that list", check_change_after_its_check),
    ("A walk over a dict's entries in the dict's own order (`dict[K, V]`, a record with a clause) can skip or repeat "
     "entries when user code rebuilds or reorders the dict, even where its size ends as it began, so the answer may "
     "match no state the dict was ever in: for `d = {\"z\": 0, \"a\": 1, \"c\": \"s\"}` after `del d[\"z\"]`, "
     "`dict[str, Annotated[int, Predicate(f)]]` finds `d` valid for an `f` that adds three keys to `d` and deletes "
     "them again (the dict is compacted, and its entry `\"c\"` is never reached); a fresh check of `d` answers False",
     check_dict_walk_order_after_a_rebuild),
    ("or lose every clause of that shape (its key and value `Any` or `object`), the record's own included: "
     "`Validator({\"a\": int, Any: Any}).close()` is `{'a': int}`", check_close_after_open),
    ('`Validator(TD).open().close()` and `Validator({"a": int, str: Any}).open().close()` lose the record\'s own '
     "openness and admit no undeclared key", check_close_after_open),
    ("and for `data` that is not a `str` or `bytes` (`is_valid_json(3)`), where `validate_json` and `load` raise "
     "`TypeError`", check_json_input_kinds),
    ("`NaN`, `Infinity` and `-Infinity` are not JSON and are refused (`json_invalid`)", check_json_edges),
    ("`1e400`, past the float range, loads as `inf`", check_json_edges),
    ("An escaped lone surrogate (`\"\\ud800\"`) is refused, and so is a `str` document holding a lone surrogate",
     check_json_surrogates),
    ("`bytes` are read as UTF-8 only: a byte order mark, UTF-16 or UTF-32 is refused", check_json_bytes_are_utf8),
    ("count UTF-8 bytes, for a `str` document too: the `x` of `[\"é\", x]` is at column 8", check_json_columns),
    ("| `NewType(\"N\", X)`, `ReadOnly[X]` | `X` |", check_more_annotations),
    ("so `Callable[[int], str]` admits every callable", check_more_annotations),
    ("open unless it is declared closed, with `closed=True` of `typing_extensions.TypedDict` on CPython 3.13 and 3.14, "
     "whose `typing.TypedDict` refuses the argument", check_closed_typed_dict),
    ("a protocol that is not runtime-checkable is refused", check_more_annotations),
    ("any other callable in the metadata but a class is a predicate too (`Annotated[int, print]` calls `print` with "
     "the value, and fails it, as `print` returns `None`)", check_annotated_metadata),
    ("so is any other object that is not an annotation (`3.5`, a function), there and inside `list[...]`, `dict[...]` "
     "or `Optional[...]`, where a str is a forward reference instead and is refused with `NotImplementedError`",
     check_objects_as_literals),
    ("a bare tuple, set or frozenset (`(1, 2)`, `{1}`) is refused with `NotImplementedError` rather than taken as a "
     "literal", check_bare_collections_refused),
    ('a class, and an object that is neither callable nor a constraint (a plain string), is ignored, so '
     '`Annotated[str, "a+"]` is `str`', check_annotated_metadata),
    ("an `annotated-types` constraint it does not check (`Timezone`, `Unit`) is refused", check_annotated_metadata),
    ("Metadata objects are read by their attribute names, whatever their class: any object with a `pattern` attribute "
     "is a pattern (with its `flags`; its other attributes are not read), and a `pattern` that is not a str is refused "
     "with `NotImplementedError`, `None` too (\"the pattern None cannot constrain a schema\"); `ge`, `gt`, `le`, "
     "`lt`, `min_length`, `max_length` and `multiple_of` are read from any object (one that is `None` is left out)",
     check_metadata_read_by_name),
    ("an object that is not callable but has a callable `func` is a predicate of that `func`. So markers of other "
     "libraries that carry these names are read as these constraints; a marker whose `func` transforms a value after "
     "validation is called as a predicate, its result taken for true or false and dropped", check_func_markers),
    ("`typing_extensions.deprecated(\"...\")` (and `warnings.deprecated(\"...\")`) is callable, so it is a "
     "predicate: it raises for every value but a class or a callable that takes attributes, which fails the value "
     "with `predicate_error`, and passes those, marking them deprecated in place (a class then warns when "
     "instantiated). Keep such markers out of schemas given to tessolin", check_deprecated_markers),
    ("The refusal says that `repr(validator)` rebuilds every form but a class or a predicate; it does not rebuild "
     "these either: a union holding records prints as `{...} | {...}`, which Python evaluates to one merged dict, "
     "silently a different schema (`union({\"a\": int}, {\"b\": str})` prints `{'a': int} | {'b': str}`, which is "
     "`{'a': int, 'b': str}`), and `None | {...}` raises `TypeError`; a literal of an enum member prints as the "
     "member's `repr` (`Literal[<Color.RED: 1>]`); a constant whose text is longer than 80 characters is cut to its "
     "first 80 and `...`; infinite and NaN floats print as `inf` and `nan`, which do not evaluate (`Literal[inf]`, "
     "`Le(inf)`); and a pattern prints as `Regex('...')`, a name the package does not export",
     check_repr_that_rebuilds_otherwise),
    ("Complex constants with an infinite or NaN part do not evaluate either (`Literal[(inf+1j)]`, "
     "`Literal[(1+nanj)]`)", check_repr_that_rebuilds_otherwise),
    ("what evaluating the annotation raises comes through: a dataclass, TypedDict or named tuple whose string "
     "annotation names nothing known raises `NameError`", check_unresolved_names),
    ("Abstract generics other than `Callable` (`collections.abc.Sequence[int]`, `Mapping[str, int]`, `type[int]`) are "
     "refused with `NotImplementedError`", check_refused_generics),
    ("Patterns have no look-around, backreferences or atomic groups, nor `\\Z`, `\\N{...}`, comments `(?#...)`, "
     "`a{,n}` or octal escapes (`\\0`): a pattern using one is refused with `ValueError`", check_refused_patterns),
    ("The ASCII flag (`(?a)`, `re.ASCII`) and bytes patterns are refused with `NotImplementedError`",
     check_refused_patterns),
    ("Here and below, `Color` is an `Enum` with exactly the members `RED` and `BLUE`.",
     check_enum_copies_through_a_literal),
    ("An `IntEnum` is never listed (see \"Enums\" below), so the copy `int.__new__(Num, 1)` misleads through a member "
     "literal, which is checked directly: `Validator(Literal[Num.ONE]).relation_to(Annotated[Num, at.Predicate(lambda "
     "v: v.name == \"ONE\")])` is \"subset\", while `int.__new__(Num, 1)`, which has no name, is valid for the literal "
     "only", check_enum_copies_through_a_literal),
    ("and that predicates and hooks look at values, not at identities, and answer the same for the same value each "
     "time. A predicate `once` that accepts only on its first call makes `Validator(Literal[1]).relation_to("
     "Annotated[int, at.Predicate(once)])` \"subset\": the decision called it once, and validation calls it again and "
     "fails `1`", check_predicates_answer_alike),
    ("Relation decisions assume that comparisons of the constants a schema names (bounds, literals), and of the "
     "values checked against them, behave like a total order", check_values_compare_as_total_order),
    ("`Validator(Annotated[int, at.Ge(0)]).relation_to(complement(Annotated[int, at.Lt(0)]))` is \"subset\", while "
     "`Liar(-1)`, for an `int` subclass `Liar` whose `__ge__` always answers True, passes the first and fails the "
     "second", check_values_compare_as_total_order),
    ("So the decisions assume of Python that the constants a schema names, and the values checked against them, "
     "compare as a total order (above)", check_values_compare_as_total_order),
    ("`validate` and `ensure` read every field and attribute of a value to report every failure, while `is_valid` and "
     "`validate(fail_fast=True)` stop at the first: a property or hook they never reach can raise such an exception "
     "from `validate` alone", check_validate_reads_every_field),
    ("For a dataclass `Point` with the fields `x: int` and `y: int`, and an instance of a subclass whose `y` is a "
     "property that returns `self.y` by mistake, with `x` set to `\"a\"`, `is_valid` answers False and "
     "`validate(fail_fast=True)` reports `x`, while `validate` raises `RecursionError`",
     check_validate_reads_every_field),
    ("Relation decisions reason about what the schemas mean at any depth, while a check refuses a value that takes it "
     "through more than 128 recursive entries or 512 schema nodes on the way to one of its parts (`recursion_limit`, "
     "see \"Limits of one check\"), and two spellings of one set spend those limits at different rates",
     check_limits_of_one_check_uncounted),
    ("with `P1 = recursive(lambda t: union(int, [t]))` and `P2 = recursive(lambda t: union(int, [union(int, [t])]))`, "
     "`P2.relation_to(P1)` is \"subset\" and `P2.is_equivalent(P1)` is True, while an int inside 128 nested lists is "
     "valid for `P2` and refused by `P1`", check_limits_of_one_check_uncounted),
    ("`\\B` at the edges of a text takes the outside as non-word, so `\\B` matches `\"\"`, as it does under the `re` "
     "of CPython 3.14, while the `re` of CPython 3.13 never matches `\\B` on an empty string",
     check_non_word_boundary_on_empty_text),
    ("The engine reads text as UTF-8, so a `str` holding a lone surrogate (`\"\\ud800\"`) matches no pattern, not even "
     "`.` or `.*`, which `re` matches it with", check_lone_surrogates_match_no_pattern),
    ("`typing` caches `Annotated[...]` and `Literal[...]` forms by equality: a later spelling equal to a cached form "
     "gets that form. As `MultipleOf(2) == MultipleOf(2.0)`, `Annotated[int, MultipleOf(2)]` written after "
     "`Annotated[int, MultipleOf(2.0)]` is that same object, divisor `2.0` and all, and `Literal[-0.0]` written after "
     "`Literal[0.0]` is `Literal[0.0]`", check_cached_forms),
    ("`Annotated[int, MultipleOf(8192)]` vs `Annotated[int, MultipleOf(2)]` is \"subset\" and `Annotated[int, "
     "MultipleOf(2.0)]` vs `str` \"undecided\"", check_cached_forms),
    ("each in a program that has not written the other spelling first; after it, they are \"undecided\" and "
     "\"not_subset\"", check_cached_forms),
    ("after it, they are \"undecided\" and \"not_subset\", while `typing` still holds the form the other spelling "
     "gave: it keeps only the 128 forms of each kind (`Annotated`, `Literal`) last written, and once 128 other forms "
     "of that kind have been written since, the second spelling gets a form of its own", check_cached_forms_forgotten),
    ("set a form apart with metadata of its own that tessolin ignores, in the same `Annotated[...]` as the constant",
     check_marks_beside_the_constant),
    ("a string in another `Annotated[...]`, around the form or around a `list[...]` of it, sets nothing apart",
     check_marks_beside_the_constant),
    ("(a string that no other form uses: an equal form with the same string is the form written first",
     check_cached_forms),
    ("Write each constant with one type throughout a program", check_spellings_apart),
    ("Below, `A` vs `B` stands for `Validator(A).relation_to(B)`.", check_readme_in_order),
    ("A record whose fields run user code watches its dict while that code runs", check_records_read_a_changed_dict_again),
    ("leaves changes unseen during the check in which it clears it, and again once another owner takes that id",
     check_cleared_watcher_id),
]


@pytest.mark.parametrize("claim, check", CLAIMS, ids=[c for c, _ in CLAIMS])
def test_stated_behaviour_holds(claim, check):
    assert claim in PROSE, "the README no longer says this; update the claim here"
    check()


@pytest.mark.parametrize("item, first, other, answer", UNDECIDED_ROWS,
                         ids=[f"{item[:40]}-{n}" for n, (item, *_) in enumerate(UNDECIDED_ROWS)])
def test_undecided_list(item, first, other, answer):
    assert item in PROSE, "the README no longer lists this; update the row here"
    assert Validator(first).relation_to(other) == answer
