/*
 * Builds a FieldNameTable from the field names in order. It sizes the table to a power of two at
 * least twice the name count, never below 8, so 5 names get 16 slots. Each name is then inserted
 * by linear probing; a repeated name overwrites the earlier index and marks the table as having
 * repeats.
 */
#include "check/field_name_table.hpp"

namespace tessolin::check {

FieldNameTable::FieldNameTable(std::span<const py::PyRef> names) {
  size_t capacity = 8;
  while (capacity < 2 * names.size()) capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  for (size_t i = 0; i < names.size(); ++i) {
    PyObject* name = names[i].get();
    const Py_hash_t hash = detail::str_hash(name);
    for (size_t s = static_cast<size_t>(hash) & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.name == nullptr) {
        slot = Slot{name, hash, i};
        break;
      }
      if (slot.hash == hash && detail::same_code_points(slot.name, name)) {
        slot.index = i;
        repeated_ = true;
        break;
      }
    }
  }
}

}  // namespace tessolin::check
