// Which tests of the walk may run Python code of the user's, decided in one
// place. Precompute asks it of a schema for ordinary values (builtins, and
// for a literal the constant's own class), to choose a record's road; the
// walk asks it of the value at hand, before the test. Both read the same
// functions, so the road chosen and the test made cannot disagree on what
// runs Python.
#pragma once

#include <Python.h>

#include <optional>

namespace tessolin::check {

// None, bool, int, float, str or bytes of exactly that type: their
// comparisons, arithmetic and len() are the interpreter's own.
inline bool is_plain_scalar(PyObject* obj) noexcept {
  PyTypeObject* type = Py_TYPE(obj);
  return type == &PyLong_Type || type == &PyUnicode_Type || type == &PyFloat_Type || type == &PyBool_Type ||
         type == &PyBytes_Type || obj == Py_None;
}

// A builtin class of values, immutable, whose instances' `__class__` is the
// class itself: isinstance reads it without running anything.
inline bool is_builtin_value_class(PyTypeObject* type) noexcept {
  return type == &PyLong_Type || type == &PyUnicode_Type || type == &PyFloat_Type || type == &PyBool_Type ||
         type == &PyBytes_Type || type == Py_TYPE(Py_None) || type == &PyList_Type || type == &PyDict_Type ||
         type == &PyTuple_Type || type == &PySet_Type || type == &PyFrozenSet_Type || type == &PyComplex_Type ||
         type == &PyByteArray_Type;
}

// Whether isinstance(x, cls) goes through type's own __instancecheck__: cls
// is a class whose metaclass is type or inherits type's (every enum and
// plain class does; ABCs and runtime protocols do not). Read from the
// metaclass as it is now, since one may be given a hook later.
bool metaclass_keeps_type_instancecheck(PyObject* cls) noexcept;

// isinstance(value, cls) when answering it runs no user code: an exact
// match, or a class checked by type's __instancecheck__ against a value of
// a subclass or of a builtin class. Otherwise nothing: the metaclass's
// hook, or the value's `__class__`, would be asked.
inline std::optional<bool> instance_answer_without_user_code(PyObject* value, PyObject* cls) noexcept {
  PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
  if (Py_IS_TYPE(value, type)) return true;
  if (!PyType_Check(cls)) return std::nullopt;
  const bool plain_metaclass = PyType_CheckExact(cls) || metaclass_keeps_type_instancecheck(cls);
  if (!plain_metaclass) return std::nullopt;
  if (PyType_IsSubtype(Py_TYPE(value), type)) return true;
  if (is_builtin_value_class(Py_TYPE(value))) return false;
  return std::nullopt;
}

// The same for ordinary values: builtins, and instances of the class.
inline bool instance_test_runs_user_code(PyObject* cls) noexcept {
  return !PyType_Check(cls) || !(PyType_CheckExact(cls) || metaclass_keeps_type_instancecheck(cls));
}

// Whether the value's comparisons are the interpreter's own: a plain
// scalar, or an instance of a class that keeps the comparison of object,
// int, float, str or bytes (enum members, IntEnum and StrEnum members, int
// subclasses that define no comparison). The slot is read as the class is
// now: giving the class an __eq__ or __lt__ later rewrites it.
inline bool compares_natively(PyObject* value) noexcept {
  if (is_plain_scalar(value)) return true;
  const richcmpfunc compare = Py_TYPE(value)->tp_richcompare;
  return compare == PyBaseObject_Type.tp_richcompare ||
         (compare == PyLong_Type.tp_richcompare && PyLong_Check(value)) ||
         (compare == PyFloat_Type.tp_richcompare && PyFloat_Check(value)) ||
         (compare == PyUnicode_Type.tp_richcompare && PyUnicode_Check(value)) ||
         (compare == PyBytes_Type.tp_richcompare && PyBytes_Check(value));
}

// Whether `value == constant`, for a value of the constant's class, may run
// user code. A class that keeps object's own comparison (an enum's members)
// compares by identity.
inline bool literal_equality_runs_user_code(PyObject* value) noexcept { return !compares_natively(value); }

// Whether a bound or divisor may run user code whatever the value: for
// ordinary values, which are plain scalars, the whole answer.
inline bool bound_runs_user_code(PyObject* bound) noexcept { return !is_plain_scalar(bound); }

// Whether comparing `value` with a bound may run user code. A plain scalar
// bound never takes the comparison over as a subclass of the value's class
// would.
inline bool bound_comparison_runs_user_code(PyObject* value, PyObject* bound) noexcept {
  return bound_runs_user_code(bound) || !compares_natively(value);
}

// Whether `value % divisor == 0` may run user code.
inline bool divisor_test_runs_user_code(PyObject* value, PyObject* divisor) noexcept {
  return bound_runs_user_code(divisor) || !is_plain_scalar(value);
}

}  // namespace tessolin::check
