// The membership stage of a record, and the two stages together.
//
// Every value read from the dict becomes a strong reference before a nested
// walk that may run user code: that code (predicates, __eq__) may change or
// clear the dict, and a borrowed pointer from PyDict_Next would dangle. A
// walk that runs none (plain_road) keeps the pointers borrowed.

#include <cassert>
#include <optional>

#include "check/critical_section.hpp"
#include "check/dict_watch.hpp"
#include "check/fatal_errors.hpp"
#include "check/recording.hpp"
#include "check/walk/field_reading.hpp"
#include "check/walk/mapping.hpp"
#include "check/walk/walks.hpp"
#include "check/walk_node.hpp"

namespace tessolin::check {

namespace {

// GaveUp: the plain road met a value that calls for user code; nothing of
// the user's ran, and the guarded road starts over.
enum class FastRoad : uint8_t { Member, NonMember, TakeGeneral, GaveUp };

// Every undeclared key is a str or no str at all; the shape decides.
inline bool admits_undeclared(ClauseShape shape, Py_ssize_t size, const KeyScan& counts) noexcept {
  return shape == ClauseShape::Open || (shape == ClauseShape::StrKeys && counts.not_str == 0) ||
         counts.declared == size;
}

#ifdef Py_GIL_DISABLED
// Another thread may drop a value from the dict while a nested walk waits
// for a section of its own, which suspends the dict's.
using PlainReading = FieldReading;
using LargePlainReading = FieldReading;
#else
using PlainReading = BorrowedFieldReading;
using LargePlainReading = BasicFieldReading<false>;
#endif

// The road of a record whose fields run no user code for ordinary values
// (RecordKeys::fields_may_run_user_code): the whole walk is a probe, which
// gives up before any user code. Until then only the interpreter's own
// tests run, with no allocation that collects garbage at once (a collection
// waits for the interpreter's next check between bytecodes), so nothing can
// change the dict: its values are read borrowed where the interpreter lock
// serialises threads, and there is no watch, no reading again and no
// bookkeeping for either. The first field is walked as soon as its value is
// read, so a record whose first field fails is refused after its key. A
// value that calls for user code after all (an int subclass under a bound,
// an ABC's instance) gives up: within a probe already, that probe has given
// up; otherwise the guarded road starts over. Inlined into its one caller,
// as the guarded road is; a record of more fields than the stack holds is
// not.
template <class Reading>
[[gnu::always_inline]] inline FastRoad plain_road(const ir::FieldList& fields, ClauseShape shape,
                                                  const RecordKeys& entry, PyObject* dict, const WalkContext& sub,
                                                  MappingSummary* summary) {
  CriticalSection section(dict);
  const Py_ssize_t size0 = PyDict_GET_SIZE(dict);
  const size_t n = fields.size();
  Reading read(n);
  uint8_t& abort = *sub.shared->abort;
  const uint8_t abort_before = abort;
  abort = abort_before | kProbeBit;
  size_t next = 0;  // the fields before it passed
  uint64_t found = 0;
  // Leaves the probe as it found it, keeping a fatal error's stop; a
  // give-up that is not the enclosing probe's own is undone for the guarded
  // road.
  auto leave = [&](FastRoad road, uint64_t index) __attribute__((always_inline)) {
    if ((abort & kGaveUpBit) != 0 && (abort_before & kProbeBit) == 0) {
      abort = abort_before;
      return FastRoad::GaveUp;
    }
    abort = (abort & ~kProbeBit) | (abort_before & kProbeBit);
    if (summary && road != FastRoad::TakeGeneral) {
      *summary = MappingSummary{true, index, found, static_cast<int64_t>(size0)};
    }
    return road;
  };
  bool failed = false;
  const KeyScan scan = read_fields_locked(dict, entry, read, shape == ClauseShape::Closed,
                                          [&](size_t index) __attribute__((always_inline)) {
                                            if (index != 0) return true;
                                            if (walk_node(fields[0].schema, WalkInput::object(read.value(0)), sub)) {
                                              next = found = 1;
                                              return true;
                                            }
                                            failed = true;
                                            return false;
                                          });
  if (failed) return leave(FastRoad::NonMember, 0);
  if (!scan.plain) return leave(FastRoad::TakeGeneral, 0);
  if (!admits_undeclared(shape, size0, scan)) return leave(FastRoad::NonMember, next);
  for (size_t i = next; i < n; ++i) {
    const ir::RecordField& field = fields[i];
    PyObject* value = read.value(i);
    if (value == nullptr) {
      if (field.required) return leave(FastRoad::NonMember, i);
      continue;
    }
    if (!walk_node(field.schema, WalkInput::object(value), sub)) return leave(FastRoad::NonMember, i);
    ++found;
  }
  return leave(FastRoad::Member, n);
}

[[gnu::noinline]] FastRoad large_plain_road(const ir::FieldList& fields, ClauseShape shape, const RecordKeys& entry,
                                            PyObject* dict, const WalkContext& sub, MappingSummary* summary) {
  return plain_road<LargePlainReading>(fields, shape, entry, dict, sub, summary);
}

// The fast road's reading once user code ran: it may have changed the dict.
class AfterUserCode {
 public:
  AfterUserCode(PyObject* dict, const RecordKeys& entry, FieldReading& read)
      : dict_(dict), entry_(entry), read_(read), present_(read.size()) {}

  // Before field `index`'s walk: the fields as the dict holds them now.
  [[gnu::noinline]] bool read_again(size_t index) noexcept {
    note_present(index);
    FieldReading fresh(read_.size());
    KeyScan now;
    if (!reread_fields_locked(dict_, entry_, read_, fresh, now)) return false;
    read_.take(fresh);
    return true;
  }

  // After the walks: whether the same fields are present as when walked,
  // by keys read without user code (one may have been replaced by another,
  // keeping the size), with `now` the counts of the dict as it is.
  [[gnu::noinline]] bool same_fields(KeyScan& now) noexcept {
    const size_t n = read_.size();
    note_present(n);
    FieldReading again(n);
    if (!reread_fields_locked(dict_, entry_, read_, again, now)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (again.has(i) != present_.test(i)) return false;
    }
    return true;
  }

 private:
  // The fields before `upto` were walked with the values read last.
  void note_present(size_t upto) noexcept {
    for (; noted_ < upto; ++noted_) {
      if (read_.has(noted_)) present_.set(noted_);
    }
  }

  PyObject* dict_;
  const RecordKeys& entry_;
  FieldReading& read_;
  FieldMarks present_;
  size_t noted_ = 0;
};

// The road of a record whose fields may run user code, and of one whose
// plain road gave up. Reads the dict in one pass through the record's name
// table, probing the first field as soon as its value is read if that walk
// needs no user code: a record whose first field fails is refused after its
// key, whatever the keys after it. The other fields are walked after the
// pass, in order, each with the value the dict holds when its walk begins.
// A str subclass key with hashing or comparison of its own sends the dict
// down the general road, which asks it by the key text rule. Inlined into
// its one caller: a call costs a valid record a few percent.
[[gnu::always_inline]] inline FastRoad guarded_road(const ir::FieldList& fields, ClauseShape shape,
                                                    const RecordKeys& entry, PyObject* dict, const WalkContext& sub,
                                                    MappingSummary* summary) {
  CriticalSection section(dict);
  const Py_ssize_t size0 = PyDict_GET_SIZE(dict);
  const size_t n = fields.size();
  // Owned: the walk during the pass may suspend the dict's section.
  FieldReading read(n);
  size_t next = 0;  // the fields before it passed
  uint64_t found = 0;
  auto write_summary = [&](uint64_t index) {
    if (summary) *summary = MappingSummary{true, index, found, static_cast<int64_t>(size0)};
  };
  // The first field's probe is a probing walk: it gives up before any call
  // that may run user code, and then nothing of the user's has run. This
  // road never runs within a probe: walk_mapping sends those records down
  // the plain road.
  uint8_t& abort = *sub.shared->abort;
  const uint8_t abort_before = abort;
  assert((abort_before & kProbeBit) == 0);
  abort = abort_before | kProbeBit;
  // True when the probe refused the first field, which refuses the record
  // whatever the other keys.
  auto first_field_fails = [&]() __attribute__((always_inline)) -> bool {
    const bool member = walk_node(fields[0].schema, WalkInput::object(read.value(0)), sub);
    // A walk that gave up is no answer, whatever it returned (a complement
    // turns its false into true): the field is walked again after the pass.
    // The give-up is marked, so the walk after it probes nothing on its way.
    if ((abort & kGaveUpBit) != 0) {
      abort = abort_before | kProbeBit;
      return false;
    }
    if (member) next = found = 1;
    return !member;
  };
  // A first field whose walk may call into Python is not probed among the
  // keys, where its probe would most often give up and be walked again: it
  // is walked after the pass like the others. The probe among the keys only
  // refuses sooner; where the pass sends the dict down the general road,
  // the field the pass reached is probed then, to the same answer. After a
  // give-up and before user code, the probe would give up again.
  const bool probe_among_keys = !entry.first_may_run_user_code && !sub.shared->probe_would_give_up();
  bool first_reached = false;
  bool failed = false;
  // Only a closed record counts the keys that stand for fields.
  const KeyScan scan = read_fields_locked(dict, entry, read, shape == ClauseShape::Closed,
                                          [&](size_t index) __attribute__((always_inline)) {
                                            if (index != 0) return true;
                                            if (!probe_among_keys) {
                                              first_reached = true;
                                              return true;
                                            }
                                            failed = first_field_fails();
                                            return !failed;
                                          });
  if (!scan.plain && first_reached) failed = first_field_fails();
  abort &= ~kProbeBit;  // a fatal error stops the check
  // The key of the failed field stands for it by its text, whatever the
  // rest; otherwise only a walk that ran no user code went before, and the
  // general road may start afresh.
  if (failed) {
    write_summary(0);
    return FastRoad::NonMember;
  }
  if (!scan.plain) return FastRoad::TakeGeneral;
  if (!admits_undeclared(shape, size0, scan)) {
    write_summary(next);
    return FastRoad::NonMember;
  }
  // Watched from the first user call on: a field's walk that left the dict
  // alone costs no reading.
  DictWatch watch(dict, &sub.shared->watches);
  const uint64_t* user_calls = sub.shared->user_calls;
  const uint64_t calls_at_read = *user_calls;
  uint64_t calls_read = calls_at_read;
  std::optional<AfterUserCode> after;  // made the first time the dict changed
  for (size_t i = next; i < n; ++i) {
    if (*user_calls != calls_read) [[unlikely]] {
      calls_read = *user_calls;
      if (watch.take_change()) {
        if (!after) after.emplace(dict, entry, read);
        if (!after->read_again(i)) {
          write_summary(i);
          return FastRoad::NonMember;
        }
      }
    }
    const ir::RecordField& field = fields[i];
    PyObject* value = read.value(i);
    if (value == nullptr) {
      if (field.required) {
        write_summary(i);
        return FastRoad::NonMember;
      }
      continue;
    }
    if (!walk_node(field.schema, WalkInput::object(value), sub)) {
      write_summary(i);
      return FastRoad::NonMember;
    }
    ++found;
  }
  write_summary(n);
  if (PyDict_GET_SIZE(dict) != size0) return FastRoad::NonMember;
  if (*user_calls == calls_at_read) return FastRoad::Member;
  // Unchanged since the pass: the fields walked are the dict's.
  if (!after) {
    if (*user_calls == calls_read || !watch.take_change()) return FastRoad::Member;
    after.emplace(dict, entry, read);
  }
  KeyScan now;
  return after->same_fields(now) && admits_undeclared(shape, size0, now) ? FastRoad::Member : FastRoad::NonMember;
}

bool general_road(const ir::FieldList& fields, const ir::ClauseList& clauses, ClauseShape shape,
                  const RecordKeys* entry, PyObject* dict, const WalkContext& sub) {
  const FieldLookup lookup(fields, entry);
  uint64_t remaining = 0;
  for (const ir::RecordField& f : fields) remaining += f.required ? 1 : 0;
  // A str subclass whose == is no equivalence puts two keys of one text in
  // a dict: a field is counted once, however many keys stand for it.
  FieldMarks counted(fields.size());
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
      if (field.required && !counted.test(index)) {
        counted.set(index);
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
    // Within a probe already, no user code can run here either: the plain
    // road's give-up is that probe's.
    FastRoad road = FastRoad::GaveUp;
    if ((!entry->fields_may_run_user_code && !ctx.shared->probe_would_give_up()) || ctx.shared->probing()) {
      road = fields.size() <= BorrowedFieldReading::kCapacity
                 ? plain_road<PlainReading>(fields, shape, *entry, dict, scope.ctx, summary)
                 : large_plain_road(fields, shape, *entry, dict, scope.ctx, summary);
    }
    if (road == FastRoad::GaveUp) road = guarded_road(fields, shape, *entry, dict, scope.ctx, summary);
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
