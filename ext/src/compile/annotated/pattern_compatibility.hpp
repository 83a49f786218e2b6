// Spellings that our engine and Python's `re` both accept but read
// differently. A pattern usually comes from an re.Pattern, so a text its
// author tested with `re` must not quietly match other texts here: each such
// spelling is refused when the schema is built.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessolin::build {

// Throws PythonError with a ValueError pending at the first divergent
// spelling of `text` (UTF-8), read once as `re` reads it, with the verbose
// flag in force exactly where it is. The refusal quotes `text` whole, the
// flags carried inline before the author's pattern included, and counts
// positions in its code points. Refused:
// - inside a class: a nested `[` (including `[:`, which `re` reads as
//   members rather than an ASCII class), `&&`, `--`, `~~`, a leading `]-`
//   before a member, and under the verbose flag a blank or `#` (skipped
//   here, members to `re`);
// - outside classes: a possessive-looking `*+`, `++`, `?+`, `{n,m}+`;
//   `\<` and `\>`; `\b{` before a letter, past the blanks skipped here; a
//   count with blanks (or verbose comments) in its braces; a `$` without
//   the multiline flag that something after it could follow;
// - under the verbose flag: a non-ASCII blank between items, and a
//   backslash escaping the line feed that ends a comment.
void scan_divergent_spellings(std::string_view text);

}  // namespace tessolin::build
