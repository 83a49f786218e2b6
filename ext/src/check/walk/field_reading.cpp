#include "check/walk/field_reading.hpp"

namespace tessolin::check {

namespace {

// What a dict key is to a record's reading. An Inert key is a builtin
// whose == answers NotImplemented for a str without calling anything else,
// so a lookup by a field name never finds nor asks it.
enum class KeyKind : uint8_t { PlainStr, OwnStr, Inert, Other };

inline KeyKind key_kind(PyObject* key) noexcept {
  if (is_plain_str_key(key)) return KeyKind::PlainStr;
  if (PyUnicode_Check(key)) return KeyKind::OwnStr;
  PyTypeObject* type = Py_TYPE(key);
  const bool inert = type == &PyLong_Type || type == &PyBool_Type || type == &PyFloat_Type ||
                     type == &PyComplex_Type || key == Py_None || type == &PyTuple_Type || type == &PyFrozenSet_Type;
  return inert ? KeyKind::Inert : KeyKind::Other;
}

// Inlined into its callers and counting in locals: as a call returning its
// counts through memory it cost a 10-field record a tenth of its check.
[[gnu::always_inline]] inline KeyScan scan_keys_locked(PyObject* dict, const FieldNameTable& table,
                                                       FieldSlots& values) noexcept {
  Py_ssize_t declared = 0;
  Py_ssize_t not_str = 0;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    switch (key_kind(key)) {
      case KeyKind::PlainStr: break;
      case KeyKind::OwnStr: return KeyScan{false, 0, 0};
      case KeyKind::Inert:
      case KeyKind::Other: ++not_str; continue;  // stands for no field
    }
    const size_t index = table.find(key);
    if (index == FieldNameTable::kNone) continue;
    values[index] = value;
    ++declared;
  }
  return KeyScan{true, declared, not_str};
}

// Whether lookups by the field names find exactly the keys that stand for
// fields (every key a plain str or inert), and if not, which key says so.
KeyKind first_key_against_lookups_locked(PyObject* dict, KeyScan& scan) noexcept {
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    switch (const KeyKind kind = key_kind(key)) {
      case KeyKind::PlainStr: break;
      case KeyKind::Inert: ++scan.not_str; break;
      case KeyKind::OwnStr:
      case KeyKind::Other: return kind;
    }
  }
  return KeyKind::PlainStr;
}

}  // namespace

// A dict with many more keys than fields is cheaper read by a scan of the
// key kinds and a lookup per field: among keys with str's own hashing and
// comparison, a lookup finds exactly the key of the name's text.
KeyScan read_fields_locked(PyObject* dict, const RecordKeys& entry, FieldSlots& values) noexcept {
  const size_t field_count = entry.names.size();
  if (static_cast<size_t>(PyDict_GET_SIZE(dict)) <= 4 * field_count + 8) {
    return scan_keys_locked(dict, entry.table, values);
  }
  // A lookup may compare a key of another type with the name: its own
  // __eq__, which must not run. Dicts holding such a key take the table.
  KeyScan scan;
  switch (first_key_against_lookups_locked(dict, scan)) {
    case KeyKind::PlainStr:
    case KeyKind::Inert: break;
    case KeyKind::OwnStr: return KeyScan{false, 0, 0};
    case KeyKind::Other: return scan_keys_locked(dict, entry.table, values);
  }
  for (size_t i = 0; scan.plain && i < field_count; ++i) {
    PyObject* value = PyDict_GetItemWithError(dict, entry.names[i].get());
    if (value != nullptr) {
      values[i] = value;
      ++scan.declared;
    } else if (PyErr_Occurred()) {
      // Nothing of str's raises here; should anything, the general road
      // reads the dict its own way.
      PyErr_Clear();
      scan.plain = false;
    }
  }
  return scan;
}

}  // namespace tessolin::check
