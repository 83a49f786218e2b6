"""Record checks by the kind of their keys, this build against another build
of the module in the same process, the two taking turns batch by batch.

Rows: a 10-field dict literal and TypedDict with plain str keys and with
StrEnum keys (is_valid, and validate raising on one bad field); failing
records, whose check should stop at the first failing field (the field
walked first, bad or missing, and a union of four records told apart by a
Literal tag walked first); records with 1,000 undeclared str keys among
which one key is a StrEnum member or an int (a str-keyed clause and an open
record); a 10-field open record whose field keys are str or StrEnum members
among 100 or 1,000 undeclared str keys; and records of 1 to 64 fields whose
first field is bad with its key first, whose cost should not grow with the
field count. The goals: plain keys within 1.1x of the other build, StrEnum
keys within 1.2x of plain keys (among many undeclared keys, within 1.1x of
a build that read them by lookups alone); a record failing at its first
field close to a build that read no key before looking the first field up,
at every size.

Timings of two builds whose record loops run the same instructions have
differed by 10-20 % with where the linker placed those loops; callgrind's
instruction counts (valgrind --tool=callgrind, PYTHONHASHSEED=0) do not.

    PYTHONPATH=python .venv/bin/python bench/bench_record_keys.py \\
        [--baseline path/to/other/_tessolin*.so ...] [--quick]
"""

import enum
from typing import Any, Literal, TypedDict

from builds import compare_builds

NAMES = ["id", "name", "email", "active", "score", "age", "city", "zip", "tags", "balance"]
SCHEMA = {
    "id": int,
    "name": str,
    "email": str,
    "active": bool,
    "score": float,
    "age": int,
    "city": str,
    "zip": str,
    "tags": list[str],
    "balance": float,
}
Record = TypedDict("Record", SCHEMA)  # type: ignore[misc]
Field = enum.StrEnum("Field", {n.upper(): n for n in NAMES})  # type: ignore[misc]
Marker = enum.StrEnum("Marker", {"Z": "zz"})  # type: ignore[misc]

PLAIN = {
    "id": 7,
    "name": "user 7",
    "email": "u7@mail.io",
    "active": True,
    "score": 51.5,
    "age": 40,
    "city": "Springfield",
    "zip": "12345",
    "tags": ["red", "staff"],
    "balance": 10.25,
}
ENUM_KEYED = {Field(k): v for k, v in PLAIN.items()}
BAD = dict(PLAIN, age="forty")
# In the order of the field names, the order a record walks its fields.
SORTED = dict(sorted(PLAIN.items()))
FIRST_BAD = SORTED | {"active": "no"}
FIRST_MISSING = {k: v for k, v in SORTED.items() if k != "active"}
# Four records told apart by a Literal tag whose name sorts first.
TAGGED = [
    {"kind": Literal[f"k{j}"], **{f"v{i}": (int if i % 2 else str) for i in range(1, 8)}} for j in range(4)
]
TAGGED_VALUE = {"kind": "k3", **{f"v{i}": (i if i % 2 else str(i)) for i in range(1, 8)}}
# The 10 fields among many undeclared str keys, which an open record reads
# by a pass over the key kinds and a lookup per field.
PADDED = {n: {f"x{i}": i for i in range(n)} for n in (100, 1000)}
MANY = {f"k{i}": i for i in range(999)} | {"a": 1}
MANY_ENUM = MANY | {Marker.Z: 0}
MANY_INT = MANY | {5: 0}
# Records of n int fields whose first field (by name) is bad, its key first.
SIZES = [1, 10, 20, 40, 64]
SIZED = {n: {f"f{i:02d}": int for i in range(n)} for n in SIZES}
SIZED_FIRST_BAD = {n: {"f00": "bad", **{f"f{i:02d}": i for i in range(1, n)}} for n in SIZES}


def cases(module):
    validate_error = module.ValidationError
    record, typed = module.Validator(SCHEMA), module.Validator(Record)
    str_keyed, open_record = module.Validator({"a": int, str: Any}), module.Validator({"a": int, object: object})
    open_ten = module.Validator(SCHEMA | {object: object})
    tagged = module.Validator(module.union(*TAGGED))
    sized = {n: module.Validator(schema) for n, schema in SIZED.items()}

    def raising(v, data):
        def run():
            try:
                v.validate(data)
            except validate_error:
                pass

        return run

    return {
        "10-field record is_valid, str keys": lambda: record.is_valid(PLAIN),
        "10-field record is_valid, StrEnum keys": lambda: record.is_valid(ENUM_KEYED),
        "10-field TypedDict is_valid, str keys": lambda: typed.is_valid(PLAIN),
        "10-field TypedDict is_valid, StrEnum keys": lambda: typed.is_valid(ENUM_KEYED),
        "10-field record validate, valid": lambda: record.validate(PLAIN),
        "10-field record validate, one bad field": raising(record, BAD),
        "10-field record is_valid, first field bad": lambda: record.is_valid(FIRST_BAD),
        "10-field record is_valid, first field missing": lambda: record.is_valid(FIRST_MISSING),
        "10-field TypedDict is_valid, first field bad": lambda: typed.is_valid(FIRST_BAD),
        "union of 4 tagged 8-field records, the 4th": lambda: tagged.is_valid(TAGGED_VALUE),
        "str-keyed clause, 1,000 str keys": lambda: str_keyed.is_valid(MANY),
        "str-keyed clause, 999 str keys + 1 StrEnum": lambda: str_keyed.is_valid(MANY_ENUM),
        "open record, 999 str keys + 1 StrEnum": lambda: open_record.is_valid(MANY_ENUM),
        "open record, 999 str keys + 1 int": lambda: open_record.is_valid(MANY_INT),
    } | {
        f"10-field open record {method}, {keys} keys + {n:,} str keys": (
            lambda data=data | PADDED[n], check=getattr(open_ten, method): check(data)
        )
        for method in ("is_valid", "validate")
        for keys, data in (("str", PLAIN), ("StrEnum", ENUM_KEYED))
        for n in PADDED
    } | {
        f"{n}-field record is_valid, first field bad, key first": (
            lambda v=sized[n], data=SIZED_FIRST_BAD[n]: v.is_valid(data)
        )
        for n in SIZES
    }


def main():
    seconds = compare_builds(cases, 54)
    plain, enum_keyed = seconds["10-field record is_valid, str keys"], seconds["10-field record is_valid, StrEnum keys"]
    print(f"StrEnum keys / str keys, 10-field record, this build: {enum_keyed / plain:.2f}")


if __name__ == "__main__":
    main()
