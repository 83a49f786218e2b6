// The report of a record that is not a member: the failing fields, the
// missing ones and the undeclared keys, walked in the check's own mode.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "check/critical_section.hpp"
#include "check/dict_watch.hpp"
#include "check/fatal_errors.hpp"
#include "check/recording.hpp"
#include "check/walk/field_reading.hpp"
#include "check/walk/mapping.hpp"
#include "check/walk_node.hpp"
#include "render/value_text.hpp"
#include "ir/error_codes.hpp"

namespace tessolin::check {

namespace {

bool fail_fast_done(const WalkContext& ctx) noexcept {
  return ctx.mode == WalkMode::FailFast && !ctx.violations->empty();
}

// The values that stand for fields, and how many keys stand for a field. A
// str subclass whose == is no equivalence puts two keys of one text in a
// dict, so a field may have several values: each is reported, in dict
// order. The values are owned: the field walks that follow run user code
// that may change the dict.
struct DeclaredValues {
  explicit DeclaredValues(size_t field_count) : first(field_count) {}
  void clear() noexcept {
    first.clear();
    further.clear();
    declared_keys = 0;
    read_again = false;
  }
  FieldReading first;                                  // per field
  std::vector<std::pair<size_t, py::PyRef>> further;  // (field, value), rare
  Py_ssize_t declared_keys = 0;
  // Read without user code, so read again after a walk that ran some: each
  // field is walked with the value the dict holds when its walk begins.
  bool read_again = false;
};

void read_declared_values(const FieldLookup& lookup, const RecordKeys* entry, PyObject* dict,
                          const WalkShared& shared, DeclaredValues& out) {
  CriticalSection section(dict);
  if (entry != nullptr && !entry->table.empty()) {
    // Exact counts: every key of a field is reported, two of one text too.
    const KeyScan scan = read_fields_locked(dict, *entry, out.first, true, [](size_t) { return true; });
    if (scan.plain) {
      out.declared_keys = scan.declared;
      out.read_again = true;
      return;
    }
    out.first.clear();
  }
  const Py_ssize_t size0 = PyDict_GET_SIZE(dict);
  Py_ssize_t pos = 0;
  for (Py_ssize_t step = 0; step < size0 && PyDict_GET_SIZE(dict) == size0; ++step) {
    PyObject* k = nullptr;
    PyObject* v = nullptr;
    if (!PyDict_Next(dict, &pos, &k, &v)) break;
    py::PyRef key = py::PyRef::borrow(k);
    py::PyRef value = py::PyRef::borrow(v);
    const size_t index = lookup.index_of(key.get(), shared);
    if (shared.aborted()) break;
    if (index == lookup.field_count()) continue;
    ++out.declared_keys;
    if (!out.first.store(index, value.get(), nullptr)) out.further.emplace_back(index, std::move(value));
  }
  section.leave();
  std::stable_sort(out.further.begin(), out.further.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
}

void report_undeclared(const FieldLookup& lookup, const ir::ClauseList& clauses, PyObject* dict, WalkInput input,
                       const WalkContext& ctx) {
  const WalkShared& shared = *ctx.shared;
  CriticalSection section(dict);
  const Py_ssize_t size3 = PyDict_GET_SIZE(dict);
  Py_ssize_t pos = 0;
  for (Py_ssize_t step = 0; step < size3; ++step) {
    if (shared.aborted()) return;
    if (PyDict_GET_SIZE(dict) != size3) {
      section.leave();
      record_mutation(input, ctx);
      return;
    }
    PyObject* k = nullptr;
    PyObject* v = nullptr;
    if (!PyDict_Next(dict, &pos, &k, &v)) break;
    py::PyRef key = py::PyRef::borrow(k);
    py::PyRef value = py::PyRef::borrow(v);
    const size_t index = lookup.index_of(key.get(), shared);
    if (shared.aborted()) return;
    if (index < lookup.field_count()) continue;
    if (walk_mapping_items(clauses, key.get(), value.get(), ctx)) continue;
    if (shared.aborted()) return;
    if (!clauses.empty()) {
      const ir::CatchAll& first = clauses[0];
      PathStep path_step(ctx, key_path_segment(key.get(), shared));
      walk_node(first.key, WalkInput::object(key.get()), ctx);
      if (!fail_fast_done(ctx)) walk_node(first.value, WalkInput::object(value.get()), ctx);
    } else {
      py::PathSegment segment = key_path_segment(key.get(), shared);
      std::string rendered = render_object_text(key.get(), shared);
      ctx.violations->push_back(make_key_violation(*ctx.path, std::move(segment), errors::code::kExtraForbidden,
                                                   "no unexpected key", std::move(rendered)));
    }
    if (fail_fast_done(ctx)) return;
  }
  section.leave();
  if (PyDict_GET_SIZE(dict) != size3) record_mutation(input, ctx);
}

}  // namespace

void report_mapping_failures(const ir::FieldList& fields, const ir::ClauseList& clauses, WalkInput input,
                             const WalkContext& ctx, const MappingSummary& summary) {
  const WalkShared& shared = *ctx.shared;
  PyObject* dict = input.is_object() ? input.py() : nullptr;
  if (dict == nullptr || !PyDict_Check(dict)) {
    ctx.violations->push_back(make_violation(errors::code::kDictType, "dict", input, *ctx.path, shared));
    return;
  }
  const RecordKeys* entry = shared.tables ? shared.tables->find_record(fields) : nullptr;
  const FieldLookup lookup(fields, entry);
  const Py_ssize_t size_now = PyDict_GET_SIZE(dict);
  // The fields before the fast road's stop passed there.
  const size_t start = summary.present && summary.size == static_cast<int64_t>(size_now) ? summary.field_index : 0;
  DeclaredValues declared(fields.size());
  read_declared_values(lookup, entry, dict, shared, declared);
  if (shared.aborted()) return;
  DictWatch watch(dict, &shared.watches);
  uint64_t calls_read = *shared.user_calls;
  size_t next = 0;  // in declared.further
  while (next < declared.further.size() && declared.further[next].first < start) ++next;
  for (size_t i = start; i < fields.size(); ++i) {
    if (declared.read_again && *shared.user_calls != calls_read) {
      calls_read = *shared.user_calls;
      if (watch.take_change()) {
        declared.clear();
        read_declared_values(lookup, entry, dict, shared, declared);
        if (shared.aborted()) return;
        for (next = 0; next < declared.further.size() && declared.further[next].first < i;) ++next;
      }
    }
    const ir::RecordField& field = fields[i];
    if (declared.first.has(i)) {
      for (PyObject* value = declared.first.value(i); value != nullptr;) {
        PathStep path_step(ctx, py::PathSegment::key(field.name));
        walk_node(field.schema, WalkInput::object(value), ctx);
        if (fail_fast_done(ctx)) return;
        const bool more = next < declared.further.size() && declared.further[next].first == i;
        value = more ? declared.further[next++].second.get() : nullptr;
      }
    } else if (field.required) {
      ctx.violations->push_back(make_key_violation(*ctx.path, py::PathSegment::key(field.name),
                                                   errors::code::kMissingKey,
                                                   "required key " + py::quote_text(field.name.view()), "missing"));
    }
    if (fail_fast_done(ctx)) return;
  }
  if (declared.declared_keys == size_now && PyDict_GET_SIZE(dict) == size_now) return;
  report_undeclared(lookup, clauses, dict, input, ctx);
}

}  // namespace tessolin::check
