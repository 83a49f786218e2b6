#include "check/walk/field_reading.hpp"

namespace tessolin::check {

namespace {

KeyScan scan_keys_locked(PyObject* dict, const FieldNameTable& table, FieldSlots& values) noexcept {
  KeyScan scan;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    size_t index = table.find_identical(key);
    if (index == FieldNameTable::kNone) {
      if (!is_plain_str_key(key)) {
        if (PyUnicode_Check(key)) {
          scan.plain = false;
          return scan;
        }
        ++scan.not_str;  // stands for no field
        continue;
      }
      index = table.find(key);
      if (index == FieldNameTable::kNone) continue;
    }
    values[index] = value;
    ++scan.declared;
  }
  return scan;
}

bool all_plain_str_keys_locked(PyObject* dict) noexcept {
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (!is_plain_str_key(key)) return false;
  }
  return true;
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
  // __eq__, which must not run. Such dicts take the table.
  if (!all_plain_str_keys_locked(dict)) return scan_keys_locked(dict, entry.table, values);
  KeyScan scan;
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
