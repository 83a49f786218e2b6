"""Records over builtin values, and records nested in their first field with
a leaf that may run user code at the bottom, this build against other builds
of the module.

Plain records (fields of int, str, float, bool, nested records, unions of
records tagged by a Literal) run no user code, so they should pay for no
guard against it: no watch of the dict, no owned values, no probe. Nested
records whose leaf runs user code (an ABC, a runtime Protocol) or may run it
for some values (an enum class, an enum member literal, a class with a
metaclass of its own) should read each level's keys once. The cost should
grow in proportion to the depth at every depth a schema allows: the rows at
3, 12, 40, 100 and 120 levels print their ratios.

    PYTHONPATH=python .venv/bin/python bench/bench_plain_records.py \\
        [--baseline path/to/other/_tessolin*.so ...] [--module path] [--quick] [--rows text]
"""

import abc
import enum
from decimal import Decimal
from typing import Annotated, Literal, Protocol, Union, runtime_checkable

from annotated_types import Ge, MinLen, Predicate
from builds import compare_builds


class Base(abc.ABC):
    pass


class Impl(Base):
    pass


@runtime_checkable
class HasX(Protocol):
    x: int


class WithX:
    x = 1


class Color(enum.Enum):
    RED = 1
    GREEN = 2


class Meta(type):
    pass


class Tagged(metaclass=Meta):
    pass


class Count(int):
    pass


class Ranked(int):
    def __ge__(self, other):
        return int(self) >= other


class Items:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


def always(value):
    return True


def flat(n):
    kinds = (int, str, float, bool)
    values = (7, "text", 1.5, True)
    schema = {f"f{i}": kinds[i % 4] for i in range(n)}
    return schema, {f"f{i}": values[i % 4] for i in range(n)}


def tagged(kinds):
    members = [{"kind": Literal[k], "value": int, "name": str, "score": float} for k in kinds]
    return Union[tuple(members)]


UNION = tagged(("circle", "square", "line", "point"))
UNION_VALUES = [{"kind": k, "value": i, "name": "n", "score": 1.0}
                for i, k in enumerate(("circle", "square", "line", "point") * 250)]

ORDER = (
    {"customer": {"address": {"area": {"code": int, "name": str}, "street": str, "zip": str},
                  "email": str, "name": str},
     "id": int, "total": float},
    {"customer": {"address": {"area": {"code": 1, "name": "north"}, "street": "Main St", "zip": "12345"},
                  "email": "a@b.c", "name": "Ada"},
     "id": 7, "total": 9.5},
)


def nested(depth, name, leaf, leaf_value):
    """A record `depth` deep in records of three fields, under `name`: the
    inner record is the first field walked when `name` sorts first, the last
    when it sorts last."""
    schema, value = {"a": leaf, "b": int}, {"a": leaf_value, "b": 2}
    for _ in range(depth):
        schema = {"x": int, name: schema, "y": str}
        value = {"x": 1, name: value, "y": "s"}
    return schema, value


LEAVES = {
    "int": (int, 1),
    "ABC subclass instance": (Base, Impl()),
    "runtime Protocol": (HasX, WithX()),
    "enum class, member": (Color, Color.RED),
    "Literal[Color.RED]": (Literal[Color.RED], Color.RED),
    "metaclass of its own": (Tagged, Tagged()),
    "predicate": (Annotated[int, Predicate(always)], 1),
    "int subclass under Ge(0)": (Annotated[int, Ge(0)], Count(3)),
    "int subclass with its own >= under Ge(0)": (Annotated[int, Ge(0)], Ranked(3)),
    "no builtin container under MinLen(1)": (Annotated[object, MinLen(1)], Items(2)),
    "Decimal under Ge(0)": (Annotated[Decimal, Ge(0)], Decimal("1.5")),
}

# Leaves under records nested 40, 100 and 120 deep.
DEEP = ("metaclass of its own", "ABC subclass instance", "int subclass with its own >= under Ge(0)",
        "no builtin container under MinLen(1)")


def rows():
    out = {
        "list of 1,000 flat 10-field records": (list[flat(10)[0]], [flat(10)[1]] * 1000),
        "list of 1,000 3-field records": (list[flat(3)[0]], [flat(3)[1]] * 1000),
        "list of 1,000 records of a 4-way union tagged by kind": (list[UNION], UNION_VALUES),
        "a record of the tagged union, no kind matching": (UNION, {"kind": "cube", "value": 1, "name": "n", "score": 1.0}),
        "a 10-field record": flat(10),
        "a 3-field record": flat(3),
        "order -> customer -> address -> area": ORDER,
        "nested 3 deep, int leaves, inner first": nested(3, "inner", int, 1),
        "nested 12 deep, int leaves, inner first": nested(12, "inner", int, 1),
        "{color: Color, id, name} refused for color=3": ({"color": Color, "id": int, "name": str},
                                                         {"color": 3, "id": 1, "name": "n"}),
    }
    for leaf_name, (leaf, leaf_value) in LEAVES.items():
        for depth in (3, 12, 120):
            for order, name in (("first", "inner"), ("last", "zinner")):
                out[f"{depth} deep, {order}, {leaf_name}"] = nested(depth, name, leaf, leaf_value)
    for leaf_name in DEEP:
        leaf, leaf_value = LEAVES[leaf_name]
        for depth in (40, 100):
            out[f"{depth} deep, first, {leaf_name}"] = nested(depth, "inner", leaf, leaf_value)
    return out


def cases(module, keep=lambda row: True):
    """Row name -> function, for the rows `keep` accepts."""
    out = {}
    for name, (schema, value) in rows().items():
        if not (keep(f"{name}, is_valid") or keep(f"{name}, validate")):
            continue
        v = module.Validator(schema)
        out[f"{name}, is_valid"] = lambda v=v, value=value: v.is_valid(value)
        if v.is_valid(value):
            out[f"{name}, validate"] = lambda v=v, value=value: v.validate(value)
    return out


def main():
    seconds = compare_builds(cases, 72)
    # Proportional to the depth: 120 / 40 about 3, 120 / 12 about 10.
    for leaf_name in LEAVES:
        for order in ("first", "last"):
            row = f"{{}} deep, {order}, {leaf_name}, is_valid"
            for deep, shallow in ((120, 40), (120, 12)):
                if row.format(deep) in seconds and row.format(shallow) in seconds:
                    ratio = seconds[row.format(deep)] / seconds[row.format(shallow)]
                    print(f"{deep} deep / {shallow} deep, {order}, {leaf_name}, this build: {ratio:.1f}")


if __name__ == "__main__":
    main()
