#include "compile/annotated/pattern_compatibility.hpp"

#include <string>
#include <vector>

#include "binding/error.hpp"
#include "render/value_text.hpp"

namespace tessolin::build {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

constexpr const char* kClassSetReason =
    "this is a class-set operator here and a literal character to `re`, so the two read the pattern as different "
    "sets. Escape the characters to mean them literally, or write the classes out.";
constexpr const char* kPossessiveReason =
    "`re` reads this as a possessive quantifier and this engine as a repetition of a repetition, so the two match "
    "different texts. Drop the + to repeat once, or group the inner repetition, as in (?:a*)+, to repeat it again.";
constexpr const char* kWordBoundaryReason =
    "this is a word-boundary assertion here and literal text to `re`, so the two match different texts. Leave out "
    "the backslash, or escape the brace, to mean the characters literally.";
constexpr const char* kSpacedCountReason =
    "this is a counted repetition here and literal text to `re`, which reads a count only without blanks, so the "
    "two match different texts. Write the count without blanks, or escape the braces to mean them literally.";
constexpr const char* kLiteralBraceReason =
    "this starts no count, so `re` reads it as a literal brace, while this engine reads every { as the start of a "
    "count and refuses it. Write \\{ to mean the brace literally.";
constexpr const char* kEndAnchorReason =
    "without the multiline flag `re` also matches $ just before a final line feed, which the pattern after it can "
    "match, so the two match different texts. Put the $ at the end of the pattern or of a top-level alternative, "
    "or leave it out: the whole text is matched anyway.";
constexpr const char* kLeadingRangeReason =
    "`re` reads a leading ] followed by - as the start of a range and this engine as the members ] and -, so the two "
    "read the pattern as different sets. Escape the - or put it last to mean it as a member.";
constexpr const char* kVerboseBlankReason =
    "under the verbose flag this engine skips every Unicode blank and `re` only the ASCII ones, reading this one as "
    "a literal character, so the two match different texts. Write it as an escape such as \\xa0 or \\u3000 to mean "
    "it literally.";
constexpr const char* kCommentEscapeReason =
    "under the verbose flag `re` lets a backslash escape the line feed that would end a comment, so its comment "
    "runs on into the next line, while this engine ends the comment at the line feed; the two match different "
    "texts. Drop the backslash or end the comment with another character.";
constexpr const char* kVerboseClassReason =
    "under the verbose flag this is skipped inside a class here and a member to `re`, so the two read the pattern "
    "as different sets. Escape it to mean it as a member.";
// A backslash before a blank outside ASCII is no escape to the engine.
constexpr const char* kVerboseClassWideBlankReason =
    "under the verbose flag this is skipped inside a class here and a member to `re`, so the two read the pattern "
    "as different sets. Write it as an escape such as \\xa0 or \\u3000 to mean it as a member.";

// Code points of valid UTF-8 (the text came from a str).
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if (b < 0xE0) {
      c = b & 0x1F;
      len = 2;
    } else if (b < 0xF0) {
      c = b & 0x0F;
      len = 3;
    } else {
      c = b & 0x07;
      len = 4;
    }
    for (size_t k = 1; k < len && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

const char* pair_operator(char32_t c) noexcept {
  switch (c) {
    case U'&': return "set intersection";
    case U'-': return "set difference";
    case U'~': return "set symmetric difference";
    default: return nullptr;
  }
}

// The blanks the engine skips under the verbose flag (White_Space).
bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_ascii_letter(char32_t c) noexcept { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

bool is_hex_digit(char32_t c) noexcept {
  return is_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// The only blanks `re` skips under the verbose flag.
bool is_ascii_blank(char32_t c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

bool is_flag_letter(char32_t c) noexcept {
  switch (c) {
    case U'i':
    case U'm':
    case U's':
    case U'R':
    case U'U':
    case U'u':
    case U'x':
    case U'-': return true;
    default: return false;
  }
}

// The flags that change how the two read a pattern, for one group.
struct Scope {
  bool verbose = false;
  bool multiline = false;
};

// Reads the pattern once, left to right, as `re` reads it, and refuses at
// the first place where the engine reads it otherwise. Every look ahead
// stops at the first character the engine could not read there, so each
// character is looked at a bounded number of times.
class Scanner {
 public:
  Scanner(std::u32string cp, std::string_view text) : cp_(std::move(cp)), n_(cp_.size()), text_(text) {}

  void run() {
    size_t i = 0;
    while (i < n_) {
      const char32_t c = cp_[i];
      if (scopes_.back().verbose) {
        if (is_ascii_blank(c)) {
          quantifier_ = kNone;
          ++i;
          continue;
        }
        if (c == U'#') {
          quantifier_ = kNone;
          i = skip_comment(i);
          continue;
        }
      }
      // Closing groups, further `$` and an optional mark consume nothing
      // after a `$`; anything else read here may.
      if (c != U')' && c != U'$' && c != U'?') settle_end_anchor(c == U'|');
      if (c == U'(' && is_bare_flag_group(i)) {
        i = read_flag_group(i);
        continue;
      }
      switch (c) {
        case U'\\': i = read_escape(i); break;
        case U'[': i = read_class(i); break;
        case U'(': i = read_group(i); break;
        case U')':
          if (scopes_.size() > 1) scopes_.pop_back();
          quantifier_ = kNone;
          ++i;
          break;
        case U'$':
          if (!scopes_.back().multiline && end_anchor_ == kNone) end_anchor_ = i;
          quantifier_ = kNone;
          ++i;
          break;
        case U'*':
        case U'+':
        case U'?':
          // A `+` straight after a quantifier (its lazy `?` included)
          // is possessive to `re`, a further repetition here.
          if (c == U'+' && quantifier_ != kNone) refuse("possessive quantifier", quantifier_, kPossessiveReason);
          if (quantifier_ == kNone) quantifier_ = i;
          ++i;
          break;
        case U'{': i = read_brace(i); break;
        default:
          if (scopes_.back().verbose && c >= 0x80 && is_white_space(c)) {
            refuse("skipped blank", i, kVerboseBlankReason);
          }
          quantifier_ = kNone;
          ++i;
          break;
      }
    }
  }

 private:
  char32_t at(size_t k) const noexcept { return k < n_ ? cp_[k] : U'\0'; }

  [[noreturn]] void refuse(const char* what, size_t position, const char* reason) const {
    py::raise_value_error(std::string("possible ") + what + " at position " + std::to_string(position) + " in " +
                          py::quote_text(text_) + ": " + reason);
  }

  // Without the multiline flag `re` also matches `$` before a final line
  // feed: refused unless nothing that could consume it follows up to the
  // end of the pattern or of a top-level alternative. A repetition could
  // come back round to consume it, so it does not count as nothing.
  void settle_end_anchor(bool at_bar) {
    if (end_anchor_ == kNone) return;
    if (at_bar && scopes_.size() == 1) {
      end_anchor_ = kNone;
      return;
    }
    refuse("end anchor", end_anchor_, kEndAnchorReason);
  }

  // A verbose comment from its `#`, read as `re` reads it, where a backslash
  // escapes the next character: a backslash escaping the line feed that ends
  // the comment for the engine is refused. Returns where the comment ends.
  size_t skip_comment(size_t from) const {
    size_t k = from + 1;
    while (k < n_ && cp_[k] != U'\n') {
      if (cp_[k] == U'\\') {
        if (at(k + 1) == U'\n') refuse("escaped line feed", k, kCommentEscapeReason);
        k += 2;
      } else {
        ++k;
      }
    }
    return k < n_ ? k + 1 : n_;
  }

  // What the engine skips from `k` on under the current verbose flag:
  // every White_Space and comments up to a line feed.
  size_t skip_engine_blanks(size_t k) const {
    if (!scopes_.back().verbose) return k;
    while (k < n_) {
      if (is_white_space(cp_[k])) {
        ++k;
      } else if (cp_[k] == U'#') {
        while (k < n_ && cp_[k] != U'\n') ++k;
      } else {
        break;
      }
    }
    return k;
  }

  // Past the `}` closing braces opened at `k` (the end if none does).
  size_t past_braces(size_t k) const {
    while (k < n_ && cp_[k] != U'}') ++k;
    return k < n_ ? k + 1 : n_;
  }

  // One escape from its backslash at `i`, as one item: \x.., \u...., \U........,
  // and the braced bodies of \x{..}, \u{..}, \U{..}, \p{..}, \P{..}, \N{..}.
  size_t past_escape(size_t i) const {
    const char32_t e = at(i + 1);
    size_t k = i + 2;
    if (k > n_) return n_;
    if ((e == U'x' || e == U'u' || e == U'U' || e == U'p' || e == U'P' || e == U'N') && at(k) == U'{') {
      return past_braces(k);
    }
    const size_t digits = e == U'x' ? 2 : e == U'u' ? 4 : e == U'U' ? 8 : 0;
    for (size_t d = 0; d < digits && is_hex_digit(at(k)); ++d) ++k;
    return k;
  }

  size_t read_escape(size_t i) {
    const char32_t e = at(i + 1);
    if (e == U'<' || e == U'>') refuse("word-boundary assertion", i, kWordBoundaryReason);
    // `re` reads \b and then literal text; the engine, past its skipped
    // blanks, a word assertion such as \b{start}.
    if (e == U'b' && at(i + 2) == U'{' && is_ascii_letter(at(skip_engine_blanks(i + 3)))) {
      refuse("word-boundary assertion", i, kWordBoundaryReason);
    }
    quantifier_ = kNone;
    return past_escape(i);
  }

  size_t read_class(size_t i) {
    const bool verbose = scopes_.back().verbose;
    size_t k = i + 1;
    if (at(k) == U'^') ++k;
    const size_t content_start = k;
    if (at(k) == U']') {
      // A member, not the end. `re` reads `]-a` as a range from `]`;
      // `]-]` is two members to both.
      if (at(k + 1) == U'-' && k + 2 < n_ && cp_[k + 2] != U']') refuse("range", k, kLeadingRangeReason);
      ++k;
    }
    while (k < n_) {
      const char32_t c = cp_[k];
      if (c == U'\\') {
        k = past_escape(k);
        continue;
      }
      if (c == U']') break;
      // Every `[` here opens a nested class for the engine; `re` reads
      // it as a member, `[:` included ([[:alpha:]] is `[[:alph]` and `]`).
      if (c == U'[') refuse("nested set", k, kClassSetReason);
      // Even where a pair opens the members, the engine reads an operator
      // with an empty side ([&&b] matches nothing) or a range differently
      // ([--a] is `-` and `a` here, a range to `re`).
      if (const char* op = pair_operator(c); op != nullptr && at(k + 1) == c) {
        // A pair that opens the members is skipped and the engine goes on
        // from its second character, so a third one is reported there
        // ([&&&] at 2).
        if (k == content_start && at(k + 2) == c) refuse(op, k + 1, kClassSetReason);
        refuse(op, k, kClassSetReason);
      }
      if (verbose && (is_white_space(c) || c == U'#')) {
        refuse(c == U'#' ? "comment" : "skipped blank", k,
               c >= 0x80 ? kVerboseClassWideBlankReason : kVerboseClassReason);
      }
      ++k;
    }
    quantifier_ = kNone;
    return k < n_ ? k + 1 : n_;
  }

  // Where the flag letters of a group opened at `i` end, or kNone when it
  // opens no flag group.
  size_t flags_end(size_t i) const {
    if (at(i + 1) != U'?') return kNone;
    size_t k = i + 2;
    while (k < n_ && is_flag_letter(cp_[k])) ++k;
    return k;
  }

  bool is_bare_flag_group(size_t i) const {
    const size_t k = flags_end(i);
    return k != kNone && k > i + 2 && at(k) == U')';
  }

  static void apply_flags(Scope& scope, const std::u32string& cp, size_t from, size_t to) {
    bool on = true;
    for (size_t k = from; k < to; ++k) {
      if (cp[k] == U'-') on = false;
      if (cp[k] == U'x') scope.verbose = on;
      if (cp[k] == U'm') scope.multiline = on;
    }
  }

  // A bare flag group sets its flags up to the end of the enclosing group
  // for the engine. `re` takes one only before anything else of the whole
  // pattern, where it holds for all of it, the same.
  size_t read_flag_group(size_t i) {
    const size_t k = flags_end(i);
    apply_flags(scopes_.back(), cp_, i + 2, k);
    quantifier_ = kNone;
    return k + 1;
  }

  size_t read_group(size_t i) {
    quantifier_ = kNone;
    Scope inner = scopes_.back();
    const size_t k = flags_end(i);
    if (k == kNone) {
      scopes_.push_back(inner);
      return i + 1;
    }
    if (at(k) == U':') {
      apply_flags(inner, cp_, i + 2, k);
      scopes_.push_back(inner);
      return k + 1;
    }
    scopes_.push_back(inner);
    // A group name is no pattern text.
    size_t name = kNone;
    if (at(i + 2) == U'P' && at(i + 3) == U'<') name = i + 4;
    if (at(i + 2) == U'<' && at(i + 3) != U'=' && at(i + 3) != U'!') name = i + 3;
    if (name == kNone) return i + 2;  // the `?` is no quantifier
    while (name < n_ && cp_[name] != U'>') ++name;
    return name < n_ ? name + 1 : n_;
  }

  // Whether the engine reads a counted repetition from the `{` at `i`: it
  // skips White_Space around the numbers even without the verbose flag, and
  // under it comments too.
  bool engine_reads_count(size_t i) const {
    size_t k = skip_engine_blanks(i + 1);
    auto number = [&] {
      while (k < n_ && is_white_space(cp_[k])) ++k;
      bool any = false;
      while (k < n_ && is_digit(cp_[k])) {
        any = true;
        k = skip_engine_blanks(k + 1);
      }
      while (k < n_ && is_white_space(cp_[k])) k = skip_engine_blanks(k + 1);
      return any;
    };
    if (k >= n_ || !number() || k >= n_) return false;
    if (cp_[k] == U',') {
      k = skip_engine_blanks(k + 1);
      if (k >= n_) return false;
      if (cp_[k] != U'}' && !number()) return false;
    }
    return at(k) == U'}';
  }

  size_t read_brace(size_t i) {
    // `re` reads a count only as digits with at most one comma, and any
    // other brace as literal text; the engine always reads a count.
    size_t k = i + 1;
    if (at(k) != U'}') {
      while (is_digit(at(k))) ++k;
      if (at(k) == U',') ++k;
      while (is_digit(at(k))) ++k;
      if (at(k) == U'}') {
        if (quantifier_ == kNone) quantifier_ = i;
        return k + 1;
      }
    }
    if (engine_reads_count(i)) refuse("counted repetition", i, kSpacedCountReason);
    // The engine's parser would refuse it too, without saying what `re`
    // makes of it.
    refuse("literal brace", i, kLiteralBraceReason);
  }

  const std::u32string cp_;
  const size_t n_;
  // The final pattern, its inline flags included.
  const std::string_view text_;
  // The flags in force, per open group from the outermost.
  std::vector<Scope> scopes_{Scope{}};
  // The first `$` whose reading is not settled yet.
  size_t end_anchor_ = kNone;
  // Where the quantifier that ends the last item began.
  size_t quantifier_ = kNone;
};

}  // namespace

void scan_divergent_spellings(std::string_view text) { Scanner(code_points(text), text).run(); }

}  // namespace tessolin::build
