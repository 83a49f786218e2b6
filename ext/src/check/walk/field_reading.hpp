// Reading a record's fields out of a dict without running user code, shared
// by the membership stage and the report.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "check/precompute.hpp"

namespace tessolin::check {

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

// What a reading of a dict found for each field: the value and, when a str
// subclass instance stood for it, that key. Both are owned (kOwns): user
// code that runs between readings may drop them from the dict, and a freed
// key's address may come back as another key. An exact str key is not
// kept: its class never changes, so it is never a key with an == of its
// own. A walk that runs nothing but the interpreter's own tests, with the
// interpreter lock held throughout, reads them borrowed: nothing can drop
// them meanwhile; up to BorrowedFieldReading::kCapacity fields it reads
// into that leaner reading.
//
// A bit per field tells which slots hold a reading, so no slot is written
// before it is stored: a record refused at its first key costs the same at
// any size, and no stores of nothing sit among the loads of the dict's
// entries. Up to kInline fields, everything lives on the native stack.
template <bool kOwns>
class BasicFieldReading {
 public:
  explicit BasicFieldReading(size_t count) : count_(count), bits_(&word_) {
    if (count > kInline) {
      heap_ = std::make_unique_for_overwrite<Entry[]>(count);
      more_bits_ = std::make_unique<uint64_t[]>(words());  // zeroed
      entries_ = heap_.get();
      bits_ = more_bits_.get();
    } else {
      entries_ = inline_.data();
    }
  }
  BasicFieldReading(const BasicFieldReading&) = delete;
  BasicFieldReading& operator=(const BasicFieldReading&) = delete;
  ~BasicFieldReading() { release(); }

  size_t size() const noexcept { return count_; }
  bool has(size_t i) const noexcept { return ((bits_[i >> 6] >> (i & 63)) & 1) != 0; }
  PyObject* value(size_t i) const noexcept { return has(i) ? entries_[i].value : nullptr; }
  // The str subclass key read for the field; null for an exact str key.
  PyObject* subclass_key(size_t i) const noexcept { return has(i) ? entries_[i].key : nullptr; }

  // False, storing nothing, when the field was read already (a second key
  // of its text).
  bool store(size_t i, PyObject* value, PyObject* subclass_key) noexcept {
    uint64_t& bits = bits_[i >> 6];
    const uint64_t bit = uint64_t{1} << (i & 63);
    if ((bits & bit) != 0) return false;
    bits |= bit;
    if constexpr (kOwns) {
      Py_INCREF(value);
      Py_XINCREF(subclass_key);
    }
    entries_[i] = Entry{value, subclass_key};
    holds_keys_ |= subclass_key != nullptr;
    return true;
  }
  void clear() noexcept {
    release();
    std::fill_n(bits_, words(), 0);
    holds_keys_ = false;
  }
  // Takes over `from`'s readings (of as many fields), dropping its own.
  void take(BasicFieldReading& from) noexcept {
    clear();
    for (size_t k = 0; k < words(); ++k) {
      for (uint64_t bits = from.bits_[k]; bits != 0; bits &= bits - 1) {
        const size_t i = 64 * k + static_cast<size_t>(std::countr_zero(bits));
        entries_[i] = from.entries_[i];
      }
      bits_[k] = std::exchange(from.bits_[k], 0);
    }
    holds_keys_ = std::exchange(from.holds_keys_, false);
  }

 private:
  struct Entry {
    PyObject* value;
    PyObject* key;
  };
  static constexpr size_t kInline = 64;

  size_t words() const noexcept { return (count_ + 63) / 64; }
  void release() noexcept {
    if constexpr (!kOwns) return;
    for (size_t k = 0; k < words(); ++k) {
      for (uint64_t bits = bits_[k]; bits != 0; bits &= bits - 1) {
        const Entry& entry = entries_[64 * k + static_cast<size_t>(std::countr_zero(bits))];
        Py_DECREF(entry.value);
        if (holds_keys_) Py_XDECREF(entry.key);
      }
    }
  }

  size_t count_;
  uint64_t word_ = 0;  // the bits of up to kInline fields
  uint64_t* bits_;
  bool holds_keys_ = false;
  Entry* entries_;
  std::array<Entry, kInline> inline_;  // left uninitialised: the bits tell which hold a reading
  std::unique_ptr<Entry[]> heap_;
  std::unique_ptr<uint64_t[]> more_bits_;
};

using FieldReading = BasicFieldReading<true>;

// The reading of a walk that runs nothing but the interpreter's own tests
// with the interpreter lock held throughout: nothing can drop a value or a
// key from the dict meanwhile, so both are borrowed. A word of bits tells
// which fields were read, so no slot is written before it is stored: the
// stores of a block cleared ahead sat among the loads of the dict's entries
// and cost a small record a tenth of its time. At most kCapacity fields, on
// the native stack, with no test of the count on the way: more take a
// BasicFieldReading<false>.
class BorrowedFieldReading {
 public:
  static constexpr size_t kCapacity = 64;

  explicit BorrowedFieldReading(size_t count) noexcept : count_(count) {}
  BorrowedFieldReading(const BorrowedFieldReading&) = delete;
  BorrowedFieldReading& operator=(const BorrowedFieldReading&) = delete;

  size_t size() const noexcept { return count_; }
  bool has(size_t i) const noexcept { return ((read_ >> i) & 1) != 0; }
  PyObject* value(size_t i) const noexcept { return has(i) ? entries_[i].value : nullptr; }
  PyObject* subclass_key(size_t i) const noexcept { return has(i) ? entries_[i].key : nullptr; }

  // False, storing nothing, when the field was read already (a second key
  // of its text).
  bool store(size_t i, PyObject* value, PyObject* subclass_key) noexcept {
    const uint64_t bit = uint64_t{1} << i;
    if ((read_ & bit) != 0) return false;
    read_ |= bit;
    entries_[i] = Entry{value, subclass_key};
    return true;
  }
  void clear() noexcept { read_ = 0; }

 private:
  struct Entry {
    PyObject* value;
    PyObject* key;
  };
  size_t count_;
  uint64_t read_ = 0;
  std::array<Entry, kCapacity> entries_;  // left uninitialised: read_ tells which hold a reading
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

// For a dict of many more keys than fields: the fields read by a pass over
// the key kinds and a lookup per field, when that finds exactly the keys
// that stand for fields. False, and nothing read, when it does not.
template <class Reading>
bool read_fields_by_lookups_locked(PyObject* dict, const RecordKeys& entry, Reading& read, KeyScan& scan,
                                   bool exact_counts) noexcept;

}  // namespace detail

// Under the dict's critical section: each field's reading, in one pass over
// the entries through the record's name table, which finds a key by its code
// points; for a dict of many more keys than fields, by a pass over the key
// kinds and a lookup per field. `found(i)` is told each field as the pass
// reads it (the first field after the lookups) and stops the reading by
// returning false. `read` must be empty. Not plain at the first str subclass
// key with hashing or comparison of its own, or at two keys of one field (a
// str subclass key stored under a hash or with an == its class no longer
// has, beside another of its text): the general road reads those. Without
// `exact_counts`, `declared` may count two keys of one field holding one
// value object as one: the reading is right, the count is not needed.
template <class Reading, class Found>
KeyScan read_fields_locked(PyObject* dict, const RecordKeys& entry, Reading& read, bool exact_counts,
                           Found&& found) noexcept {
  if (detail::many_more_keys_than_fields(PyDict_GET_SIZE(dict), entry.names.size())) {
    KeyScan scan;
    if (detail::read_fields_by_lookups_locked(dict, entry, read, scan, exact_counts)) {
      if (scan.plain && read.has(0)) found(0);
      return scan;
    }
  }
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t declared = 0;  // counted in locals: the calls between could touch memory
  Py_ssize_t not_str = 0;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    PyObject* subclass_key = nullptr;
    switch (key_kind(key)) {
      case KeyKind::ExactStr: break;
      case KeyKind::PlainStr: subclass_key = key; break;
      case KeyKind::OwnStr: return KeyScan{false, 0, 0};
      case KeyKind::Inert:
      case KeyKind::Other: ++not_str; continue;  // stands for no field
    }
    const size_t index = entry.table.find(key);
    if (index == FieldNameTable::kNone) continue;
    if (!read.store(index, value, subclass_key)) return KeyScan{false, 0, 0};
    ++declared;
    if (!found(index)) break;
  }
  return KeyScan{true, declared, not_str};
}

// After user code ran, under the dict's critical section: the fields read
// again into the empty `read`, by the keys' code points. A key with == of its
// own stands for a field only as the key `known` read for it (before its
// class changed); one whose code points name no field is undeclared, as any
// str key is. False when the dict changed in a way the reading cannot follow
// without user code: a new key with == of its own for a field, or two keys
// of one field.
bool reread_fields_locked(PyObject* dict, const RecordKeys& entry, const FieldReading& known, FieldReading& read,
                          KeyScan& now) noexcept;

}  // namespace tessolin::check
