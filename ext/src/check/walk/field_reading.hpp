// Reading a record's fields out of a dict without running user code, shared
// by the membership stage and the report.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "check/precompute.hpp"

namespace tessolin::check {

// One object per field (or a mark), on the native stack for the common small
// records. Holds references only while owned.
class FieldSlots {
 public:
  explicit FieldSlots(size_t count) : count_(count) {
    if (count > kInline) {
      heap_ = std::make_unique<PyObject*[]>(count);  // zeroed
      data_ = heap_.get();
    } else {
      inline_.fill(nullptr);  // a fixed size: stores, not a call
      data_ = inline_.data();
    }
  }
  FieldSlots(const FieldSlots&) = delete;
  FieldSlots& operator=(const FieldSlots&) = delete;
  ~FieldSlots() {
    if (owned_) {
      for (size_t i = 0; i < count_; ++i) Py_XDECREF(data_[i]);
    }
  }
  size_t size() const noexcept { return count_; }
  PyObject*& operator[](size_t i) noexcept { return data_[i]; }
  PyObject* operator[](size_t i) const noexcept { return data_[i]; }
  // Empty slots that will hold references.
  void hold() noexcept { owned_ = true; }
  // Empties every slot, dropping the references if owned.
  void clear() noexcept {
    for (size_t i = 0; i < count_; ++i) {
      if (owned_) Py_XDECREF(data_[i]);
      data_[i] = nullptr;
    }
  }
  // Owned slots: takes over `from`'s references, dropping the slots' own.
  void take(FieldSlots& from) noexcept {
    for (size_t i = 0; i < count_; ++i) {
      Py_XDECREF(data_[i]);
      data_[i] = from.data_[i];
      from.data_[i] = nullptr;
    }
  }

 private:
  static constexpr size_t kInline = 16;
  std::array<PyObject*, kInline> inline_;
  std::unique_ptr<PyObject*[]> heap_;
  PyObject** data_;
  size_t count_;
  bool owned_ = false;
};

// One bit per field, in a word for the common records.
class FieldMarks {
 public:
  explicit FieldMarks(size_t count) {
    if (count > 64) more_.assign(count, false);
  }
  void set(size_t i) noexcept {
    if (more_.empty()) {
      word_ |= uint64_t{1} << i;
    } else {
      more_[i] = true;
    }
  }
  bool test(size_t i) const noexcept { return more_.empty() ? (word_ >> i) & 1 : more_[i]; }

 private:
  uint64_t word_ = 0;
  std::vector<bool> more_;
};

// What a dict key is to a record's reading. An Inert key is a builtin whose
// == answers NotImplemented for a str without calling anything else, so a
// lookup by a field name never finds nor asks it. A PlainStr key is a str
// subclass instance that keeps str's own hashing and comparison (StrEnum
// members among them): it stands for a field exactly when its code points
// are the name's, but the hash a dict stored for it may be another's (its
// class may have had a hash of its own when it was inserted), so a lookup
// may miss it. Only an exact str key's stored hash is surely its own.
enum class KeyKind : uint8_t { ExactStr, PlainStr, OwnStr, Inert, Other };

inline KeyKind key_kind(PyObject* key) noexcept {
  PyTypeObject* type = Py_TYPE(key);
  if (type == &PyUnicode_Type) return KeyKind::ExactStr;
  if (PyUnicode_Check(key)) return is_plain_str_key(key) ? KeyKind::PlainStr : KeyKind::OwnStr;
  const bool inert = type == &PyLong_Type || type == &PyBool_Type || type == &PyFloat_Type ||
                     type == &PyComplex_Type || key == Py_None || type == &PyTuple_Type || type == &PyFrozenSet_Type;
  return inert ? KeyKind::Inert : KeyKind::Other;
}

// What a reading found: whether the dict reads without user code (no str
// subclass key with hashing or comparison of its own, no two keys of one
// field), how many keys stand for a field and how many are no str at all
// (they stand for none).
struct KeyScan {
  bool plain = true;
  Py_ssize_t declared = 0;
  Py_ssize_t not_str = 0;
};

namespace detail {

// Whether a dict of `size` keys is cheaper read by a pass over the key kinds
// and a lookup per field than through the name table.
inline bool many_more_keys_than_fields(Py_ssize_t size, size_t fields) noexcept {
  return static_cast<size_t>(size) > 4 * fields + 8;
}

// Stores field `index`'s value (owned) and key (compared, never followed:
// a key user code removed may be gone); false at a second key of the field.
inline bool store_field(FieldSlots& values, FieldSlots& keys, size_t index, PyObject* key, PyObject* value) noexcept {
  if (values[index] != nullptr) return false;
  values[index] = Py_NewRef(value);
  keys[index] = key;
  return true;
}

// For a dict of many more keys than fields: the fields read by a pass over
// the key kinds and a lookup per field, when that finds exactly the keys
// that stand for fields. False, and nothing read, when it does not.
bool read_fields_by_lookups_locked(PyObject* dict, const RecordKeys& entry, FieldSlots& values, FieldSlots& keys,
                                   KeyScan& scan) noexcept;

}  // namespace detail

// Under the dict's critical section: each field's value (owned) and key,
// read in one pass over the entries through the record's name table, which
// finds a key by its code points; for a dict of many more keys than fields,
// by a pass over the key kinds and a lookup per field. `found(i)` is told
// each field as the pass reads it (the first field after the lookups) and
// stops the reading by returning false. `values` must be owned and empty. Not plain at the first
// str subclass key with hashing or comparison of its own, or at two keys of
// one field (a str subclass key stored under a hash or with an == its class
// no longer has, beside another of its text): the general road reads those.
template <class Found>
KeyScan read_fields_locked(PyObject* dict, const RecordKeys& entry, FieldSlots& values, FieldSlots& keys,
                           Found&& found) noexcept {
  if (detail::many_more_keys_than_fields(PyDict_GET_SIZE(dict), entry.names.size())) {
    KeyScan scan;
    if (detail::read_fields_by_lookups_locked(dict, entry, values, keys, scan)) {
      if (scan.plain && values[0] != nullptr) found(0);
      return scan;
    }
  }
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t declared = 0;  // counted in locals: the calls between could touch memory
  Py_ssize_t not_str = 0;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    switch (key_kind(key)) {
      case KeyKind::ExactStr:
      case KeyKind::PlainStr: break;
      case KeyKind::OwnStr: return KeyScan{false, 0, 0};
      case KeyKind::Inert:
      case KeyKind::Other: ++not_str; continue;  // stands for no field
    }
    const size_t index = entry.table.find(key);
    if (index == FieldNameTable::kNone) continue;
    if (!detail::store_field(values, keys, index, key, value)) return KeyScan{false, 0, 0};
    ++declared;
    if (!found(index)) break;
  }
  return KeyScan{true, declared, not_str};
}

// After user code ran, under the dict's critical section: the fields read
// again into the empty owned `values`, by the keys' code points. A key with
// == of its own is taken only as the key `known` holds for its field (read
// first, before its class changed). False when the dict changed in a way
// the reading cannot follow without user code: a new key with == of its
// own, or two keys of one field.
bool reread_fields_locked(PyObject* dict, const RecordKeys& entry, const FieldSlots& known, FieldSlots& values,
                          KeyScan& now) noexcept;

}  // namespace tessolin::check
