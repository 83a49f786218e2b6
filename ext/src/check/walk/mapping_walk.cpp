// The membership stage of a record, and the two stages together.
//
// Every value read from the dict becomes a strong reference before a nested
// walk runs: those walks run user code (predicates, __eq__) that may change
// or clear the dict, and a borrowed pointer from PyDict_Next would dangle.

#include "check/critical_section.hpp"
#include "check/fatal_errors.hpp"
#include "check/recording.hpp"
#include "check/walk/field_reading.hpp"
#include "check/walk/mapping.hpp"
#include "check/walk/walks.hpp"
#include "check/walk_node.hpp"

namespace tessolin::check {

namespace {

enum class FastRoad : uint8_t { Member, NonMember, TakeGeneral };

// Reads the dict once through the record's name table, then walks the
// fields in order. A str subclass key with hashing or comparison of its own
// sends the dict down the general road, which asks it by the key text rule.
FastRoad fast_road(const ir::FieldList& fields, ClauseShape shape, const RecordKeys& entry, PyObject* dict,
                   const WalkContext& sub, MappingSummary* summary) {
  CriticalSection section(dict);
  const Py_ssize_t size0 = PyDict_GET_SIZE(dict);
  FieldSlots values(fields.size());
  const KeyScan scan = read_fields_locked(dict, entry, values);
  if (!scan.plain) return FastRoad::TakeGeneral;
  uint64_t found = 0;
  auto write_summary = [&](uint64_t index) {
    if (summary) *summary = MappingSummary{true, index, found, static_cast<int64_t>(size0)};
  };
  // Every undeclared key is a str or no str at all; the shape decides.
  auto admits_undeclared = [shape, size0](const KeyScan& keys) {
    return shape == ClauseShape::Open || (shape == ClauseShape::StrKeys && keys.not_str == 0) ||
           keys.declared == size0;
  };
  if (!admits_undeclared(scan)) {
    write_summary(0);
    return FastRoad::NonMember;
  }
  // The field walks run user code that may change the dict.
  values.own();
  const uint64_t calls_before = *sub.shared->user_calls;
  for (size_t i = 0; i < fields.size(); ++i) {
    const ir::RecordField& field = fields[i];
    if (values[i] == nullptr) {
      if (field.required) {
        write_summary(i);
        return FastRoad::NonMember;
      }
      continue;
    }
    if (!walk_node(field.schema, WalkInput::object(values[i]), sub)) {
      write_summary(i);
      return FastRoad::NonMember;
    }
    ++found;
  }
  write_summary(fields.size());
  if (PyDict_GET_SIZE(dict) != size0) return FastRoad::NonMember;
  if (*sub.shared->user_calls != calls_before) {
    // User code may have replaced a key by another, keeping the size: the
    // keys must still be of the same kinds and stand for the same fields.
    FieldSlots again(fields.size());
    const KeyScan rescan = read_fields_locked(dict, entry, again);
    if (!rescan.plain || rescan.declared != scan.declared || !admits_undeclared(rescan)) {
      return FastRoad::NonMember;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      if ((again[i] == nullptr) != (values[i] == nullptr)) return FastRoad::NonMember;
    }
  }
  return FastRoad::Member;
}

bool general_road(const ir::FieldList& fields, const ir::ClauseList& clauses, ClauseShape shape,
                  const RecordKeys* entry, PyObject* dict, const WalkContext& sub) {
  const FieldLookup lookup(fields, entry);
  uint64_t remaining = 0;
  for (const ir::RecordField& f : fields) remaining += f.required ? 1 : 0;
  // A str subclass whose == is no equivalence puts two keys of one text in
  // a dict: a field is counted once, however many keys stand for it.
  FieldSlots counted(fields.size());
  CriticalSection section(dict);
  const Py_ssize_t size0 = PyDict_GET_SIZE(dict);
  Py_ssize_t pos = 0;
  for (Py_ssize_t step = 0; step < size0; ++step) {
    if (PyDict_GET_SIZE(dict) != size0) return false;
    PyObject* k = nullptr;
    PyObject* v = nullptr;
    if (!PyDict_Next(dict, &pos, &k, &v)) break;
    // Until a nested walk or the key's own code runs, the borrowed pair
    // stays valid under the critical section.
    py::PyRef key;
    py::PyRef value;
    if (PyUnicode_Check(k) && !is_plain_str_key(k)) {
      key = py::PyRef::borrow(k);
      value = py::PyRef::borrow(v);
    }
    const size_t index = lookup.index_of(k, *sub.shared);
    if (sub.shared->aborted()) return false;
    if (index < fields.size()) {
      if (!value) value = py::PyRef::borrow(v);
      const ir::RecordField& field = fields[index];
      if (!walk_node(field.schema, WalkInput::object(value.get()), sub)) return false;
      if (field.required && counted[index] == nullptr) {
        counted[index] = dict;  // a mark, not a reference
        --remaining;
      }
      continue;
    }
    switch (shape) {
      case ClauseShape::Closed: return false;
      case ClauseShape::Open: continue;
      case ClauseShape::StrKeys:
        if (!PyUnicode_Check(k)) return false;
        continue;
      case ClauseShape::General: break;
    }
    if (!key) {
      key = py::PyRef::borrow(k);
      value = py::PyRef::borrow(v);
    }
    if (!walk_mapping_items(clauses, key.get(), value.get(), sub)) return false;
  }
  return PyDict_GET_SIZE(dict) == size0 && remaining == 0;
}

}  // namespace

bool walk_mapping_items(const ir::ClauseList& clauses, PyObject* key, PyObject* value, const WalkContext& ctx) {
  MembershipScope scope(ctx);
  for (const ir::CatchAll& clause : clauses) {
    if (walk_node(clause.key, WalkInput::object(key), scope.ctx) &&
        walk_node(clause.value, WalkInput::object(value), scope.ctx)) {
      return true;
    }
    if (ctx.shared->aborted()) return false;
  }
  return false;
}

bool walk_mapping(const ir::FieldList& fields, const ir::ClauseList& clauses, WalkInput input, const WalkContext& ctx,
                  MappingSummary* summary) {
  PyObject* dict = input.py();
  if (!PyDict_Check(dict)) return false;
  MembershipScope scope(ctx);
  const RecordKeys* entry = ctx.shared->tables ? ctx.shared->tables->find_record(fields) : nullptr;
  const ClauseShape shape = clause_shape(clauses);
  if (entry != nullptr && shape != ClauseShape::General && entry->names.size() == fields.size() &&
      !entry->table.empty()) {
    FastRoad road = fast_road(fields, shape, *entry, dict, scope.ctx, summary);
    if (road != FastRoad::TakeGeneral) return road == FastRoad::Member;
  }
  return general_road(fields, clauses, shape, entry, dict, scope.ctx);
}

bool walk_record(const ir::SchemaNode& node, WalkInput input, const WalkContext& ctx) {
  MappingSummary summary;
  const bool collecting = ctx.collecting();
  bool member = walk_mapping(node.fields(), node.clauses(), input, ctx, collecting ? &summary : nullptr);
  if (member || !collecting) return member;
  if (ctx.shared->aborted()) return false;
  const size_t before = ctx.violations->size();
  report_mapping_failures(node.fields(), node.clauses(), input, ctx, summary);
  if (ctx.violations->size() == before && !ctx.shared->aborted()) record_mutation(input, ctx);
  return false;
}

}  // namespace tessolin::check
