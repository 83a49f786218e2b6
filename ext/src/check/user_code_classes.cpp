#include "check/user_code_classes.hpp"

#include "binding/interned.hpp"

namespace tessolin::check {

namespace {

constinit py::InternedName kInstanceCheck{"__instancecheck__"};

}  // namespace

bool metaclass_keeps_type_instancecheck(PyObject* cls) noexcept {
  PyTypeObject* metaclass = Py_TYPE(cls);
  if (metaclass == &PyType_Type) return true;
  PyObject* name = nullptr;
  try {
    name = kInstanceCheck.get();
  } catch (...) {
    // No name, no answer: the hook is asked as if it were the user's.
    PyErr_Clear();
    return false;
  }
  // Both found through the type cache; only the addresses are compared, so
  // the borrowed results are never read.
  PyObject* found = _PyType_Lookup(metaclass, name);
  return found != nullptr && found == _PyType_Lookup(&PyType_Type, name);
}

}  // namespace tessolin::check
