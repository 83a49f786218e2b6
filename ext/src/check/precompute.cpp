/*
 * Builds a validator's lookup tables by walking its schema once, the root first and then each
 * definition. precompute_node recurses by node kind and fills the tables as it goes. For record
 * field lists it stores interned names, a name table, positions and a required count, and for
 * object attribute lists interned names. Unions get literal sets and pattern constraints compiled
 * patterns. Each call returns a guess at whether its subtree may run user code, which a record
 * stores for its first field and for all its fields. The JSON plan is built only after the four
 * tables are complete.
 */
#include "check/precompute.hpp"

#include <vector>

#include "binding/error.hpp"
#include "check/user_code_classes.hpp"

namespace tessolin::check {

namespace {

// PyUnicode_InternInPlace may swap the new string for an already interned one, releasing the
// reference it was given. So raw is released from name first and stolen back afterwards, leaving
// exactly one owned reference to whichever object remains.
py::PyRef interned_name(std::string_view text) {
  py::PyRef name = py::PyRef::check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  PyObject* raw = name.release();
  PyUnicode_InternInPlace(&raw);
  return py::PyRef::steal(raw);
}

// Only a union whose members are all in-pool literals gets an entry.
bool add_literal_set(const ir::NodeList& members, std::span<const py::PyRef> pool, Precompute& tables) {
  // An early false leaves no entry at all, so a later visit of the same member list tries again
  // and fails again the same way.
  LiteralSet set;
  for (const ir::SchemaNode& m : members) {
    if (!m.is(ir::NodeKind::Literal) || m.number() >= pool.size()) return false;
    PyObject* constant = pool[m.number()].get();
    if (PyLong_CheckExact(constant)) {
      int overflow = 0;
      long long v = PyLong_AsLongLongAndOverflow(constant, &overflow);
      // An int that does not fit a long long is not added to ints, and the error state is cleared
      // in either case.
      if (overflow == 0 && !(v == -1 && PyErr_Occurred())) set.ints.insert(static_cast<int64_t>(v));
      PyErr_Clear();
    } else if (PyUnicode_CheckExact(constant)) {
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(constant, &size);
      if (data == nullptr) {
        PyErr_Clear();
        continue;
      }
      // Texts are copied into owned storage, because the UTF-8 buffer belongs to the constant.
      set.text_storage.emplace_back(data, static_cast<size_t>(size));
    }
  }
  // Views are taken only once the storage no longer moves.
  for (const std::string& text : set.text_storage) set.texts.insert(text);
  tables.literal_sets.emplace(members.identity(), std::move(set));
  return true;
}

// Each returns whether the subtree holds a node whose walk runs user code
// for ordinary values (user_code_classes.hpp). Only a guess at the cost of
// a walk: either answer gives the same check.
bool precompute_node(const ir::SchemaNode& node, std::span<const py::PyRef> pool, Precompute& tables);

bool precompute_list(const ir::NodeList& list, std::span<const py::PyRef> pool, Precompute& tables) {
  bool user_code = false;
  // Uses |= rather than ||, so every member is visited even after one answers true, since each
  // visit also fills the tables.
  for (const ir::SchemaNode& n : list) user_code |= precompute_node(n, pool, tables);
  return user_code;
}

bool precompute_node(const ir::SchemaNode& node, std::span<const py::PyRef> pool, Precompute& tables) {
  using K = ir::NodeKind;
  switch (node.kind()) {
    case K::Sequence: {
      bool user_code = precompute_list(node.prefix(), pool, tables);
      if (node.tail()) user_code |= precompute_node(*node.tail(), pool, tables);
      return user_code;
    }
    case K::Collection: return precompute_node(*node.element(), pool, tables);
    case K::Complement: return precompute_node(*node.inner(), pool, tables);
    case K::Record: {
      const ir::FieldList& fields = node.fields();
      RecordKeys* entry = nullptr;
      // Empty field lists get no entry. A list already in the map leaves entry null, so its flags
      // are not rewritten, but its fields are still walked below.
      if (!fields.empty() && tables.record_keys.find(fields.identity()) == tables.record_keys.end()) {
        RecordKeys keys;
        keys.names.reserve(fields.size());
        for (const ir::RecordField& f : fields) {
          keys.names.push_back(interned_name(f.name.view()));
          if (f.required) ++keys.required;
        }
        // Built only after names is complete, since the table is made over names.
        keys.table = FieldNameTable(keys.names);
        keys.positions = name_positions(fields);
        entry = &tables.record_keys.emplace(fields.identity(), std::move(keys)).first->second;
      }
      bool user_code = false;
      for (size_t i = 0; i < fields.size(); ++i) {
        const bool field_user_code = precompute_node(fields[i].schema, pool, tables);
        // The map's entries stay where they are while others are added.
        if (i == 0 && entry != nullptr) entry->first_may_run_user_code = field_user_code;
        user_code |= field_user_code;
      }
      // Covers the fields only; the catch-all clauses below add to the returned answer but not to
      // this flag.
      if (entry != nullptr) entry->fields_may_run_user_code = user_code;
      for (const ir::CatchAll& c : node.clauses()) {
        user_code |= precompute_node(c.key, pool, tables);
        user_code |= precompute_node(c.value, pool, tables);
      }
      return user_code;
    }
    case K::Union:
      // A union may get a literal set, and its members are still walked afterwards for their own
      // tables.
      if (tables.literal_sets.find(node.members().identity()) == tables.literal_sets.end()) {
        add_literal_set(node.members(), pool, tables);
      }
      return precompute_list(node.members(), pool, tables);
    // An intersection's members are walked, but it gets no literal set.
    case K::Intersection: return precompute_list(node.members(), pool, tables);
    case K::Object: {
      const ir::FieldList& attributes = node.attributes();
      if (!attributes.empty() && tables.attribute_names.find(attributes.identity()) == tables.attribute_names.end()) {
        std::vector<py::PyRef> names;
        names.reserve(attributes.size());
        for (const ir::RecordField& a : attributes) names.push_back(interned_name(a.name.view()));
        tables.attribute_names.emplace(attributes.identity(), std::move(names));
      }
      for (const ir::RecordField& a : attributes) precompute_node(a.schema, pool, tables);
      return true;  // its attributes are read with getattr
    }
    case K::Refinement: {
      const ir::SchemaNode& base = *node.base();
      bool user_code = precompute_node(base, pool, tables);
      // The ordinary values of a scalar base are plain scalars, and those of
      // a str, bytes or container base have a builtin length; any other
      // base's values (a Decimal, an object) may compare or measure
      // themselves with code of their own.
      const bool scalar_base =
          base.is(K::Int) || base.is(K::Float) || base.is(K::Str) || base.is(K::Bytes) || base.is(K::Bool);
      const bool sized_base = base.is(K::Str) || base.is(K::Bytes) || base.is(K::Sequence) ||
                              base.is(K::Collection) || base.is(K::Record);
      for (const ir::Constraint& c : node.constraints()) {
        switch (c.kind()) {
          case ir::ConstraintKind::Predicate: user_code = true; break;
          case ir::ConstraintKind::Ge:
          case ir::ConstraintKind::Gt:
          case ir::ConstraintKind::Le:
          case ir::ConstraintKind::Lt:
          case ir::ConstraintKind::MultipleOf:
            // Example: an Int base whose bound is the pool constant 5, a plain int, adds nothing.
            // A Decimal base, a non-scalar bound, or a bound index past the pool counts as user
            // code.
            user_code |= !scalar_base || c.word() >= pool.size() || bound_runs_user_code(pool[c.word()].get());
            break;
          case ir::ConstraintKind::MinLen:
          case ir::ConstraintKind::MaxLen: user_code |= !sized_base; break;
          default: break;
        }
        // Pattern constraints are compiled here, after the switch, and keyed by the address of
        // their text. A failed compile leaves no entry.
        if (c.kind() != ir::ConstraintKind::Pattern) continue;
        build::AnchoredPatternResult compiled = build::compile_anchored_pattern(c.pattern_text());
        if (compiled.pattern) tables.patterns[c.pattern_text().data()] = std::move(compiled.pattern);
      }
      return user_code;
    }
    // A definition is walked on its own; it may hold anything.
    case K::Reference: return true;
    case K::Literal:
      // A literal whose index is past the pool counts as running no user code.
      return node.number() < pool.size() && literal_equality_runs_user_code(pool[node.number()].get());
    // An instance test whose class index is past the pool counts as running user code.
    case K::Instance: return node.number() >= pool.size() || instance_test_runs_user_code(pool[node.number()].get());
    default: return false;
  }
}

}  // namespace

NamePositions name_positions(const ir::FieldList& fields) {
  NamePositions positions;
  positions.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) positions[fields[i].name.view()] = i;
  return positions;
}

// Held in a unique_ptr, so tables built before a throw are freed with it.
std::unique_ptr<Precompute> build_precompute(std::span<const py::PyRef> pool, ir::DefinitionsView definitions,
                                             const ir::SchemaNode& root) {
  auto tables = std::make_unique<Precompute>();
  precompute_node(root, pool, *tables);
  for (const ir::SchemaNode& d : definitions) precompute_node(d, pool, *tables);
  tables->json_plan = build_json_plan(pool, definitions, root, *tables);
  return tables;
}

// Only the interned strings are visited; literal sets keep their texts as C++ copies.
int visit_precompute(const Precompute& tables, visitproc visit, void* arg) noexcept {
  for (const auto& [key, entry] : tables.record_keys) {
    for (const py::PyRef& name : entry.names) Py_VISIT(name.get());
  }
  for (const auto& [key, names] : tables.attribute_names) {
    for (const py::PyRef& name : names) Py_VISIT(name.get());
  }
  return 0;
}

// The validator's cell holds the tables through these two.
void destroy_precompute(Precompute* tables) noexcept { delete tables; }

// Null tables, as before the first check has built them, visit nothing.
int traverse_precompute(const Precompute* tables, visitproc visit, void* arg) {
  return tables ? visit_precompute(*tables, visit, arg) : 0;
}

}  // namespace tessolin::check
