// A record's field names, found from a dict key without a dict lookup: by
// the hash the key already holds, then by identity with the interned name
// (what a key written in the source is) or its code points.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "binding/ref.hpp"
#include "compat.hpp"

namespace tessolin::check {

// Whether a key's type keeps str's own hashing and comparison: exact str, or
// a str subclass that overrides neither (StrEnum members among them). Such a
// key stands for a name exactly when its code points are the name's, and
// nothing of the user's runs to find out.
inline bool is_plain_str_key(PyObject* key) noexcept {
  PyTypeObject* type = Py_TYPE(key);
  if (type == &PyUnicode_Type) return true;
  return PyType_FastSubclass(type, Py_TPFLAGS_UNICODE_SUBCLASS) && type->tp_hash == PyUnicode_Type.tp_hash &&
         type->tp_richcompare == PyUnicode_Type.tp_richcompare;
}

namespace detail {

// str's own hash: a key in a dict has it cached.
inline Py_hash_t str_hash(PyObject* text) noexcept {
  const Py_hash_t cached = compat::PyUnstable_Unicode_GET_CACHED_HASH(text);
  return cached != -1 ? cached : PyUnicode_Type.tp_hash(text);
}

// Equal texts have equal kinds (a str is stored in the narrowest kind that
// holds it), so comparing kinds, lengths and bytes decides equality.
inline bool same_code_points(PyObject* a, PyObject* b) noexcept {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
  if (length != PyUnicode_GET_LENGTH(b)) return false;
  const unsigned kind = PyUnicode_KIND(a);
  if (kind != PyUnicode_KIND(b)) return false;
  return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), static_cast<size_t>(length) * kind) == 0;
}

}  // namespace detail

class FieldNameTable {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  FieldNameTable() = default;
  // `names`: interned str per field, in field order; a repeated name keeps
  // its later position. The table borrows them: they live in the same entry.
  explicit FieldNameTable(std::span<const py::PyRef> names);

  bool empty() const noexcept { return slots_.empty(); }
  // Whether two fields share a name (the earlier one is never found).
  bool repeated_names() const noexcept { return repeated_; }

  // The position of the field whose name has `key`'s code points, or kNone.
  // `key` must be a str, of any class: only its code points and str's own
  // hash of them are read.
  size_t find(PyObject* key) const noexcept {
    if (slots_.empty()) return kNone;
    const Py_hash_t hash = detail::str_hash(key);
    for (size_t s = static_cast<size_t>(hash) & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.name == key) return slot.index;
      if (slot.name == nullptr) return kNone;
      if (slot.hash == hash && detail::same_code_points(slot.name, key)) return slot.index;
    }
  }

 private:
  struct Slot {
    PyObject* name = nullptr;
    Py_hash_t hash = 0;
    size_t index = 0;
  };
  // Open addressing over a power of two, at most half full.
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  bool repeated_ = false;
};

}  // namespace tessolin::check
