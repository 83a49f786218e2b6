// Literals, instances and objects: the leaves whose test calls back into
// pooled Python objects.
#include <optional>
#include <string>
#include <vector>

#include "check/fatal_errors.hpp"
#include "check/json_input.hpp"
#include "check/precompute.hpp"
#include "check/recording.hpp"
#include "check/user_code.hpp"
#include "check/walk/walks.hpp"
#include "check/walk_node.hpp"
#include "render/value_text.hpp"
#include "ir/error_codes.hpp"

namespace tessolin::check {

namespace {

// The Python object of an input: the object itself (borrowed) or the
// conversion of a JSON value (owned by `holder`). Null with the exception
// pending when a conversion fails.
PyObject* input_object(WalkInput input, py::PyRef& holder) noexcept {
  // An object input comes back borrowed; a JSON value is converted into `holder`, so the result
  // lives only as long as the caller's holder.
  if (input.is_object()) return input.py();
  holder = json_input_to_object(input);
  return holder.get();
}

}  // namespace

bool check_literal(uint64_t pool_index, WalkInput input, const WalkContext& ctx) {
  PyObject* constant = ctx.shared->pool.at(pool_index);
  if (constant == nullptr) return false;
  py::PyRef holder;
  PyObject* value = input_object(input, holder);
  bool member = false;
  if (value == nullptr) {
    // A failed conversion leaves member false; the error goes through the shared error rule, and a
    // violation follows only if that did not abort the walk.
    absorb_pending_error(*ctx.shared);
  } else if (Py_TYPE(value) == Py_TYPE(constant)) {
    // Same type first, so a value of another type costs no __eq__ call.
    if (literal_equality_runs_user_code(value) && !may_run_user_code(*ctx.shared)) return false;
    // Reached only when the types match exactly, so True never equals the literal 1: bool and int
    // differ and no comparison runs.
    py::PyRef result = py::PyRef::steal(PyObject_RichCompare(value, constant, Py_EQ));
    // A null comparison result and a failing truth test are both passed on as -1 to
    // fold_check_result.
    member = fold_check_result(result ? PyObject_IsTrue(result.get()) : -1, *ctx.shared);
  }
  if (!member && ctx.collecting() && !ctx.shared->aborted()) {
    push_violation(errors::code::kLiteralError, "the literal " + render_object_text(constant, *ctx.shared), input, ctx);
  }
  return member;
}

bool check_instance(uint64_t pool_index, WalkInput input, const WalkContext& ctx) {
  PyObject* cls = ctx.shared->pool.at(pool_index);
  if (cls == nullptr) return false;
  py::PyRef holder;
  PyObject* value = input_object(input, holder);
  // Answered without a call where isinstance would run nothing of the
  // user's; else it may reach a metaclass's __instancecheck__ or a
  // __class__ property.
  const std::optional<bool> plain =
      value != nullptr ? instance_answer_without_user_code(value, cls) : std::nullopt;
  // A definite yes returns at once; a definite no skips the call and goes straight to the report.
  if (plain == true) return true;
  bool member = false;
  if (!plain) {
    // Only an unsure answer calls isinstance, and only where user code may run; a null value
    // passes -1 so the pending conversion error is folded in.
    if (!may_run_user_code(*ctx.shared)) return false;
    member = fold_check_result(value ? PyObject_IsInstance(value, cls) : -1, *ctx.shared);
  }
  if (!member && ctx.collecting() && !ctx.shared->aborted()) {
    push_violation(errors::code::kInstanceType, py::class_name(cls), input, ctx);
  }
  return member;
}

bool walk_object(const ir::FieldList& attributes, WalkInput input, const WalkContext& ctx) {
  const WalkShared& shared = *ctx.shared;
  // Attribute reads may run properties or __getattr__, so the walk needs leave to run user code
  // before reading anything.
  if (!may_run_user_code(shared)) return false;
  py::PyRef holder;
  PyObject* value = input_object(input, holder);
  if (value == nullptr) {
    // Unlike the literal and instance checks, a failed conversion is cleared here and answers
    // false with no violation.
    PyErr_Clear();
    return false;
  }
  // Precomputed name objects when the tables hold this attribute list; otherwise each name is made
  // from its text for this read only.
  const std::vector<py::PyRef>* names = shared.tables ? shared.tables->find_attributes(attributes) : nullptr;
  bool all = true;
  for (size_t i = 0; i < attributes.size(); ++i) {
    const ir::RecordField& attribute = attributes[i];
    py::PyRef made;
    PyObject* name = nullptr;
    if (names != nullptr && i < names->size()) {
      name = (*names)[i].get();
    } else {
      std::string_view text = attribute.name.view();
      made = py::PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
      if (!made) {
        absorb_pending_error(shared);
        return false;
      }
      name = made.get();
    }
    py::PyRef read = py::PyRef::steal(PyObject_GetAttr(value, name));
    // A getattr failure that did not abort the walk counts as absent; an absent optional attribute
    // is skipped.
    if (!read) {
      absorb_pending_error(shared);
      if (shared.aborted()) return false;
      if (!attribute.required) continue;
      // Membership answers no without a reason, FailFast stops after the first reason, and
      // CollectAll records it and reads the next attribute.
      if (ctx.mode == WalkMode::Membership) return false;
      ctx.violations->push_back(make_key_violation(*ctx.path, py::PathSegment::key(attribute.name),
                                                   errors::code::kMissingAttribute,
                                                   "attribute " + py::quote_text(attribute.name.view()), "missing"));
      if (ctx.mode == WalkMode::FailFast) return false;
      all = false;
      continue;
    }
    bool ok;
    {
      // The step is scoped so the attribute's key leaves the path before the next attribute is
      // read.
      PathStep step(ctx, py::PathSegment::key(attribute.name));
      ok = walk_node(attribute.schema, WalkInput::object(read.get()), ctx);
    }
    if (!ok) {
      if (ctx.mode != WalkMode::CollectAll) return false;
      all = false;
    }
  }
  return all;
}

}  // namespace tessolin::check
