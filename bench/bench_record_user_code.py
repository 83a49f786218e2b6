"""Records whose fields run user code (predicates, dataclasses), this build
against other builds of the module in the same process, the builds taking
turns batch by batch.

A check reads a record's dict again after user code only when that code
changed the dict, so these records cost about what records without user
code cost, plus the user code: the goal is within 1.2x of a build that never
read a dict again, on is_valid and on validate. Plain records, and records
whose every field is a predicate or a dataclass, at 10 and 200 fields: the
cost should grow in proportion to the fields (200 fields at most 25x what 10
cost). Rows change the dict in a predicate, which pays one reading per
change. Records nested 1, 3 and 12 deep with a predicate at the bottom, the
inner record walked first or last: the cost should grow in proportion to the
depth (12 deep at most 3.5x what 3 deep cost).

    PYTHONPATH=python .venv/bin/python bench/bench_record_user_code.py \\
        [--baseline path/to/other/_tessolin*.so ...] [--quick]
"""

import dataclasses
from typing import Annotated, Literal, Union

from annotated_types import Predicate
from builds import compare_builds


@dataclasses.dataclass
class Point:
    x: int


def always(value):
    return True


def has_at(text):
    return "@" in text


def all_predicates(n):
    schema = {f"f{i:03d}": Annotated[int, Predicate(always)] for i in range(n)}
    return schema, {f"f{i:03d}": i for i in range(n)}


def with_dataclasses(n, every):
    schema = {f"f{i:02d}": (Point if i % every == 0 else int) for i in range(n)}
    value = {f"f{i:02d}": (Point(i) if i % every == 0 else i) for i in range(n)}
    return schema, value


EIGHT_WITH_PREDICATE = (
    {"id": int, "name": str, "email": Annotated[str, Predicate(has_at)], "active": bool, "score": float,
     "age": int, "city": str, "zip": str},
    {"id": 7, "name": "user 7", "email": "u7@mail.io", "active": True, "score": 51.5, "age": 40,
     "city": "Springfield", "zip": "12345"},
)
def plain(n):
    return {f"f{i:03d}": int for i in range(n)}, {f"f{i:03d}": i for i in range(n)}


TEN_WITH_DATACLASS = with_dataclasses(10, 10)
# Each kind of field at 10 and 200 fields, whose cost should grow in
# proportion to the fields.
SCALED = {
    f"{n} fields, {kind}": make(n)
    for kind, make in (("plain", plain), ("all predicates", all_predicates),
                       ("all dataclasses", lambda n: with_dataclasses(n, 1)))
    for n in (10, 200)
}
ROWS = {
    "8 fields, 1 predicate": EIGHT_WITH_PREDICATE,
    "10 fields, 1 dataclass": TEN_WITH_DATACLASS,
    "25 fields, 5 dataclasses": with_dataclasses(25, 5),
    "64 fields, all predicates": all_predicates(64),
    "list of 1,000 x (10 fields, 1 dataclass)": (list[TEN_WITH_DATACLASS[0]], [TEN_WITH_DATACLASS[1]] * 1000),
}


def rewriting(n):
    """n predicate fields, the first storing a value over a later field's."""
    schema, _ = all_predicates(n)
    data = {f"f{i:03d}": i for i in range(n)}

    def rewrite(value):
        data["f001"] = 1
        return True

    schema["f000"] = Annotated[int, Predicate(rewrite)]
    return schema, data


CHANGING = {f"{n} fields, all predicates, one rewriting a value": rewriting(n) for n in (10, 200)}


def nested(depth, name, leaf):
    """A record `depth` deep in records of three fields, under `name`: the
    inner record is the first field walked when `name` sorts first, the last
    when it sorts last."""
    schema, value = {"a": leaf, "b": int}, {"a": 1, "b": 2}
    for _ in range(depth):
        schema = {"x": int, name: schema, "y": str}
        value = {"x": 1, name: value, "y": "s"}
    return schema, value


# A predicate at the bottom, and the same schema with int in its place.
NESTED = {
    f"nested {depth} deep, {order} ({name}), {leaf_name}": nested(depth, name, leaf)
    for order, name in (("first", "inner"), ("last", "zinner"))
    for depth in (1, 3, 12)
    for leaf_name, leaf in (("predicate", Annotated[int, Predicate(always)]), ("int", int))
}


def tagged_union(kinds):
    members = [{"kind": Literal[k], "value": Annotated[int, Predicate(always)], "note": str} for k in kinds]
    return Union[tuple(members)], {"kind": kinds[-1], "value": 3, "note": "n"}


UNION = {"union of 4 tagged records with predicates, the last matching": tagged_union(("a", "b", "c", "d"))}


def cases(module):
    validate_error = module.ValidationError
    out = {}
    for name, (schema, value) in (ROWS | SCALED | CHANGING | NESTED | UNION).items():
        v = module.Validator(schema)
        out[f"{name}, is_valid"] = lambda v=v, value=value: v.is_valid(value)
        out[f"{name}, validate"] = lambda v=v, value=value: v.validate(value)
    bad = module.Validator(EIGHT_WITH_PREDICATE[0])
    bad_value = dict(EIGHT_WITH_PREDICATE[1], age="forty")

    def raising():
        try:
            bad.validate(bad_value)
        except validate_error:
            pass

    out["8 fields, 1 predicate, validate raising on a bad field"] = raising
    return out


def main():
    seconds = compare_builds(cases, 72)
    # The ratios of the rows timed (--rows may leave some out).
    for kind in ("plain", "all predicates", "all dataclasses"):
        for method in ("is_valid", "validate"):
            big, small = f"200 fields, {kind}, {method}", f"10 fields, {kind}, {method}"
            if big in seconds and small in seconds:
                print(f"200 fields / 10 fields, {kind}, {method}, this build: {seconds[big] / seconds[small]:.1f}")
    for order in ("first (inner)", "last (zinner)"):
        for method in ("is_valid", "validate"):
            row = f"nested {{}} deep, {order}, predicate, {method}"
            if row.format(12) in seconds and row.format(3) in seconds:
                ratio = seconds[row.format(12)] / seconds[row.format(3)]
                print(f"nested 12 deep / 3 deep, {order}, {method}, this build: {ratio:.1f}")


if __name__ == "__main__":
    main()
