// Reading a record's fields out of a dict whose keys all keep str's own
// hashing and comparison, shared by the membership stage and the report.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "check/precompute.hpp"

namespace tessolin::check {

// One value per field (or a mark), on the native stack for the common small
// records. Holds references only once own() is called.
class FieldSlots {
 public:
  explicit FieldSlots(size_t count) : count_(count) {
    if (count > kInline) heap_.assign(count, nullptr);
    data_ = count > kInline ? heap_.data() : inline_.data();
    std::fill_n(data_, count, nullptr);
  }
  FieldSlots(const FieldSlots&) = delete;
  FieldSlots& operator=(const FieldSlots&) = delete;
  ~FieldSlots() {
    if (owned_) {
      for (size_t i = 0; i < count_; ++i) Py_XDECREF(data_[i]);
    }
  }
  PyObject*& operator[](size_t i) noexcept { return data_[i]; }
  void own() noexcept {
    for (size_t i = 0; i < count_; ++i) Py_XINCREF(data_[i]);
    owned_ = true;
  }

 private:
  static constexpr size_t kInline = 16;
  std::array<PyObject*, kInline> inline_;
  std::vector<PyObject*> heap_;
  PyObject** data_;
  size_t count_;
  bool owned_ = false;
};

// What read_fields_locked found: whether no key is a str subclass with
// hashing or comparison of its own (whose key text rule runs user code),
// and, if so, how many keys stand for a field and how many are no str at
// all (which stand for none). Among the str keys left no two share a text,
// so each field has at most one value.
struct KeyScan {
  bool plain = true;
  Py_ssize_t declared = 0;
  Py_ssize_t not_str = 0;
};

// Under the dict's critical section: the value of each field (borrowed),
// found through the record's name table in one pass over the entries, or
// for a dict of many more keys than fields, by a scan of the key kinds and
// a lookup per field (keys of builtin types that never equal a str may sit
// among them). Stops at the first str subclass key with hashing or
// comparison of its own.
KeyScan read_fields_locked(PyObject* dict, const RecordKeys& entry, FieldSlots& values) noexcept;

}  // namespace tessolin::check
