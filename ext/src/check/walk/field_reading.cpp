#include "check/walk/field_reading.hpp"

namespace tessolin::check {

namespace detail {

namespace {

// The few str subclass keys of a dict read by lookups, with the field each
// stands for by its code points.
struct SubclassKeys {
  static constexpr size_t kMost = 8;
  struct Key {
    PyObject* key;
    PyObject* value;
    size_t field;
  };
  std::array<Key, kMost> keys;
  size_t count = 0;

  const Key* for_field(size_t field) const noexcept {
    for (size_t k = 0; k < count; ++k) {
      if (keys[k].field == field) return &keys[k];
    }
    return nullptr;
  }
};

// Whether lookups by name, with the str subclass keys read by their code
// points, find exactly the keys that stand for fields: every key an exact
// str, a str subclass keeping str's hashing and comparison (at most
// SubclassKeys::kMost of them, each standing for another field or none) or
// inert. Counts the keys that are no str.
bool keys_for_lookups_locked(PyObject* dict, const FieldNameTable& table, KeyScan& scan,
                             SubclassKeys& subclass_keys) noexcept {
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    switch (key_kind(key)) {
      case KeyKind::ExactStr: break;
      case KeyKind::Inert: ++scan.not_str; break;
      case KeyKind::PlainStr: {
        const size_t field = table.find(key);
        if (field == FieldNameTable::kNone) break;  // an undeclared str
        if (subclass_keys.count == SubclassKeys::kMost || subclass_keys.for_field(field) != nullptr) return false;
        subclass_keys.keys[subclass_keys.count++] = SubclassKeys::Key{key, value, field};
        break;
      }
      // A lookup may compare a key of another type with the name: its own
      // __eq__, which must not run.
      case KeyKind::OwnStr:
      case KeyKind::Other: return false;
    }
  }
  return true;
}

}  // namespace

bool read_fields_by_lookups_locked(PyObject* dict, const RecordKeys& entry, FieldReading& read,
                                   KeyScan& scan) noexcept {
  // A lookup for a repeated name would find a value for both fields, the
  // table and the general road for the later one only.
  SubclassKeys subclass_keys;
  if (entry.table.repeated_names() || !keys_for_lookups_locked(dict, entry.table, scan, subclass_keys)) return false;
  for (size_t i = 0; i < entry.names.size(); ++i) {
    PyObject* name = entry.names[i].get();
    PyObject* value = PyDict_GetItemWithError(dict, name);
    if (value == nullptr && PyErr_Occurred()) {
      // Nothing among these keys raises; should anything, the general road
      // reads the dict its own way.
      PyErr_Clear();
      scan = KeyScan{false, 0, 0};
      return true;
    }
    PyObject* subclass_key = nullptr;
    // Only an exact str key's stored hash is surely its own: a lookup
    // misses a subclass key stored under another hash, and then may find
    // an exact str key of its text beside it (both stand for the field).
    // A lookup that finds something may have found the subclass key itself
    // or that other key, which only the key found would tell and no lookup
    // returns: the table reads such a dict key by key.
    if (const SubclassKeys::Key* sub = subclass_keys.for_field(i)) {
      if (value != nullptr) {
        read.clear();
        return false;
      }
      subclass_key = sub->key;
      value = sub->value;
    }
    if (value == nullptr) continue;
    read.store(i, value, subclass_key);
    ++scan.declared;
  }
  return true;
}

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
