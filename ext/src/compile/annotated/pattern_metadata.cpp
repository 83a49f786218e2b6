#include "compile/annotated/pattern_metadata.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "binding/error.hpp"
#include "compile/annotated/anchored_pattern.hpp"
#include "compile/annotated/pattern_compatibility.hpp"
#include "render/value_text.hpp"

namespace tessolin::build {

namespace {

struct RefusedFlag {
  long bit;
  const char* name;
  const char* reason;
};

constexpr RefusedFlag kRefusedFlags[] = {
    {0x100, "re.ASCII", "write the ASCII spellings ([0-9], [A-Za-z0-9_]) instead"},
    {0x4, "re.LOCALE", "a pattern here does not depend on a locale"},
    {0x80, "re.DEBUG", "it asks the other engine to report on itself"},
};

struct InlineFlag {
  long bit;
  char letter;
};

constexpr InlineFlag kInlineFlags[] = {{0x2, 'i'}, {0x8, 'm'}, {0x10, 's'}, {0x40, 'x'}};

// The flag letters a pattern states itself in its leading global groups
// ("(?i)", "(?im)(?s)"), which `re` also sets in the compiled pattern's
// flags: carried inline again, they would show twice wherever the pattern
// is printed.
std::string stated_flags(std::string_view source) {
  std::string letters;
  size_t i = 0;
  while (source.substr(i, 2) == "(?") {
    size_t j = i + 2;
    while (j < source.size() && std::string_view("aiLmsux").find(source[j]) != std::string_view::npos) ++j;
    if (j == i + 2 || j >= source.size() || source[j] != ')') break;
    letters.append(source.substr(i + 2, j - i - 2));
    i = j + 1;
  }
  return letters;
}

enum class PatternText { kText, kNotStr, kLoneSurrogate };

// The UTF-8 of a str pattern; a str holding a lone surrogate has none.
PatternText pattern_text(PyObject* value, std::string& out) {
  if (!PyUnicode_Check(value)) return PatternText::kNotStr;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return PatternText::kLoneSurrogate;
  }
  out.assign(data, static_cast<size_t>(size));
  return PatternText::kText;
}

}  // namespace

void append_pattern_constraint(const MetadataReader& reader, PyObject* pattern_value,
                               std::vector<ir::Constraint>& constraints) {
  std::string source;
  const PatternText read = pattern_text(pattern_value, source);
  if (read == PatternText::kLoneSurrogate) {
    py::raise(PyExc_NotImplementedError, "the pattern " + py::safe_repr(pattern_value) +
                                             " cannot constrain a schema: it holds a lone surrogate, which is no "
                                             "character of any text it could match");
  }
  if (read == PatternText::kNotStr) {
    std::string subject =
        PyBytes_Check(pattern_value) ? std::string("a bytes pattern") : "the pattern " + py::safe_repr(pattern_value);
    py::raise(PyExc_NotImplementedError,
              subject + " cannot constrain a schema: a pattern is matched against text, so write the pattern as a str");
  }
  py::PyRef flags_value = reader.read(MetadataAttribute::Flags);
  std::string final_text = source;
  // The inline flags put before the source are those it does not state
  // itself in its leading groups, so none shows twice; refusals quote and
  // count over the final pattern, those flags included.
  if (flags_value) {
    long flags = PyLong_AsLong(flags_value.get());
    if (flags == -1 && PyErr_Occurred()) {
      PyErr_Clear();
    } else if (flags >= 0 && static_cast<unsigned long>(flags) <= 0xFFFFFFFFUL) {
      for (const RefusedFlag& f : kRefusedFlags) {
        if (flags & f.bit) {
          py::raise(PyExc_NotImplementedError,
                    std::string(f.name) + " cannot be carried into this pattern: " + f.reason);
        }
      }
      const std::string stated = stated_flags(source);
      std::string letters;
      for (const InlineFlag& f : kInlineFlags) {
        if ((flags & f.bit) != 0 && stated.find(f.letter) == std::string::npos) letters += f.letter;
      }
      if (!letters.empty()) final_text = "(?" + letters + ")" + source;
    }
  }
  scan_divergent_spellings(final_text);
  // The one call site of the engine for a schema being built; the tables
  // compile their own copy on the first check.
  AnchoredPatternResult compiled = compile_anchored_pattern(final_text);
  if (!compiled.pattern) {
    py::raise_value_error("invalid regular expression " + py::quote_text(final_text) + ": " +
                          compiled.error.message);
  }
  constraints.push_back(ir::Constraint::pattern(std::move(final_text)));
}

}  // namespace tessolin::build
