"""Generated patterns under the verbose flag, with its scopes, blanks and
comments: each is refused as a spelling the two read differently, or full
matches agree with Python's `re`."""

import re
import warnings
from typing import Annotated

from hypothesis import given, settings
from hypothesis import strategies as st

from tessolin import Validator

ATOMS = ["a", "b", "a*", "b+", "a?", ".", "[ab]", "[a b]", "[#]", "\\ ", "\\#", "\\$", "a{2}", "a{1,2}", "$", "\\n"]
# Spellings whose reading turns on whether blanks are skipped.
ATOMS += ["a{ 2}", "a{2 }", "x\\b{ start}", "x\\b{\nend}"]
BLANKS = [" ", "\t", "\n", "\xa0", "\u3000"]
# What a comment may hold, the characters that open or close something
# elsewhere included.
COMMENT_TEXT = "()[]{}$\\# a\xa0"
OPENERS = ["(", "(?:", "(?x:", "(?-x:"]
TEXT_ALPHABET = "ab \n\xa0#$\\{}[]()"


def comments():
    body = st.text(alphabet=COMMENT_TEXT, max_size=6)
    return st.builds(lambda text, end: "#" + text + end, body, st.sampled_from(["\n", ""]))


def sequences():
    def extend(inner):
        group = st.builds(lambda opener, body: opener + body + ")", st.sampled_from(OPENERS), inner)
        return st.lists(st.one_of(st.sampled_from(ATOMS), st.sampled_from(BLANKS), comments(), group), max_size=5).map(
            "".join
        )

    return st.recursive(st.sampled_from(ATOMS), extend, max_leaves=8)


patterns = st.builds(lambda lead, body: lead + body, st.sampled_from(["", "(?x)"]), sequences())


@settings(max_examples=300, deadline=None)
@given(text=patterns, flags=st.sampled_from([0, re.VERBOSE]), data=st.data())
def test_generated_verbose_patterns_are_refused_or_agree_with_re(text, flags, data):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", FutureWarning)
            compiled = re.compile(text, flags)
    except re.error:
        return
    try:
        v = Validator(Annotated[str, compiled])
    except ValueError as error:
        # A divergent spelling, or one the engine reads no meaning in (a
        # literal `{` to `re` is a count here).
        assert str(error).startswith(("possible ", "invalid regular expression ")), error
        return
    texts = data.draw(st.lists(st.text(alphabet=TEXT_ALPHABET, max_size=6), max_size=30))
    texts.append(data.draw(st.from_regex(compiled, fullmatch=True)))
    assert [t for t in texts if v.is_valid(t) != (compiled.fullmatch(t) is not None)] == []
