#include "check/walk/field_reading.hpp"

namespace tessolin::check {

namespace detail {

namespace {

// A str subclass key keeping str's hashing and comparison, read for the
// field its code points name. Out of the loop, which stays as tight over
// exact str keys as it was.
template <class Reading>
[[gnu::noinline, gnu::cold]] bool read_subclass_key(const FieldNameTable& table, Reading& read, PyObject* key,
                                                    PyObject* value, bool exact_counts) noexcept {
  const size_t index = table.find(key);
  if (index == FieldNameTable::kNone) return true;  // an undeclared str
  // Two such keys of one field: the table reads them.
  return !exact_counts && read.store(index, value, key);
}

// Whether lookups by name find exactly the keys that stand for fields:
// every key an exact str, inert, or a str subclass keeping str's hashing
// and comparison. Such a subclass key that names a field is read here, by
// its code points: the hash the dict stored for it may be another's (its
// class may have had a hash of its own when it was inserted), so a lookup
// may miss it or find an exact str key of its text beside it. Where the
// count of keys standing for fields must be exact, such a key sends the
// dict to the table instead: a lookup that finds its value may have found
// it or a second key holding the same value, and no lookup tells which.
// Counts the keys that are no str.
template <class Reading>
bool keys_for_lookups_locked(PyObject* dict, const FieldNameTable& table, Reading& read, KeyScan& scan,
                             bool exact_counts) noexcept {
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    switch (key_kind(key)) {
      case KeyKind::ExactStr: break;
      case KeyKind::Inert: ++scan.not_str; break;
      case KeyKind::PlainStr:
        if (!read_subclass_key(table, read, key, value, exact_counts)) return false;
        break;
      // A lookup may compare a key of another type with the name: its own
      // __eq__, which must not run.
      case KeyKind::OwnStr:
      case KeyKind::Other: return false;
    }
  }
  return true;
}

}  // namespace

template <class Reading>
bool read_fields_by_lookups_locked(PyObject* dict, const RecordKeys& entry, Reading& read, KeyScan& scan,
                                   bool exact_counts) noexcept {
  // A lookup for a repeated name would find a value for both fields, the
  // table and the general road for the later one only.
  if (entry.table.repeated_names()) return false;
  if (!keys_for_lookups_locked(dict, entry.table, read, scan, exact_counts)) {
    read.clear();
    scan = KeyScan{};
    return false;
  }
  for (size_t i = 0; i < entry.names.size(); ++i) {
    // A field read from a str subclass key is looked up by that key: the
    // same hash and equality as its name, so the same entry, found by
    // identity rather than by comparing texts.
    PyObject* subclass_key = read.subclass_key(i);
    PyObject* value = PyDict_GetItemWithError(dict, subclass_key != nullptr ? subclass_key : entry.names[i].get());
    if (value == nullptr && PyErr_Occurred()) {
      // Nothing among these keys raises; should anything, the general road
      // reads the dict its own way.
      PyErr_Clear();
      scan = KeyScan{false, 0, 0};
      return true;
    }
    if (subclass_key != nullptr) {
      // A lookup that finds another value found another key of that text:
      // the general road reads the two. One that finds none or the same
      // value leaves the reading as the table's.
      if (value != nullptr && value != read.value(i)) {
        scan = KeyScan{false, 0, 0};
        return true;
      }
    } else if (value == nullptr) {
      continue;
    } else {
      read.store(i, value, nullptr);  // the exact str key of the name
    }
    ++scan.declared;
  }
  return true;
}

template bool read_fields_by_lookups_locked(PyObject*, const RecordKeys&, FieldReading&, KeyScan&, bool) noexcept;
template bool read_fields_by_lookups_locked(PyObject*, const RecordKeys&, BorrowedFieldReading&, KeyScan&,
                                            bool) noexcept;
template bool read_fields_by_lookups_locked(PyObject*, const RecordKeys&, BasicFieldReading<false>&, KeyScan&,
                                            bool) noexcept;

}  // namespace detail

bool reread_fields_locked(PyObject* dict, const RecordKeys& entry, const FieldReading& known, FieldReading& read,
                          KeyScan& now) noexcept {
  now = KeyScan{true, 0, 0};
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    const KeyKind kind = key_kind(key);
    if (!PyUnicode_Check(key)) {
      ++now.not_str;
      continue;
    }
    const size_t index = entry.table.find(key);
    // By its code points, whatever its class's == now.
    if (index == FieldNameTable::kNone) continue;
    // A key with == of its own was in the dict when it was read first only
    // as a key read for its field, whose class changed since (the key is
    // held, so its address is no other key's).
    if (kind == KeyKind::OwnStr && known.subclass_key(index) != key) return false;
    if (!read.store(index, value, kind == KeyKind::ExactStr ? nullptr : key)) return false;
    ++now.declared;
  }
  return true;
}

}  // namespace tessolin::check
