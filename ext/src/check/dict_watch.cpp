#include "check/dict_watch.hpp"

#include "binding/error.hpp"
#include "check/critical_section.hpp"

namespace tessolin::check {

namespace {

constexpr int kNoWatcher = -1;
std::atomic<int> watcher_id{kNoWatcher};

// Every event counts as a change, a value stored over itself included; a
// dict cannot be freed while watched, as its entry holds it.
int dict_event_callback(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) noexcept {
  WatchRegistry::Lock lock;
  if (WatchEntry* e = WatchRegistry::table().find(dict)) e->events.fetch_add(1, std::memory_order_release);
  return 0;
}

}  // namespace

void install_dict_watcher() noexcept {
  if (watcher_id.load(std::memory_order_acquire) != kNoWatcher) return;
  py::PyRef kept = py::fetch_error();
  int id = PyDict_AddWatcher(&dict_event_callback);
  if (id < 0) {
    PyErr_Clear();
  } else {
    int expected = kNoWatcher;
    if (!watcher_id.compare_exchange_strong(expected, id, std::memory_order_acq_rel)) {
      if (PyDict_ClearWatcher(id) < 0) PyErr_Clear();
    }
  }
  py::restore_error(std::move(kept));
}

inline void DictWatch::activate(int id, PyThreadState* thread) noexcept {
  // The watch bits share a word that a change of the dict rewrites under
  // its critical section.
  CriticalSection section(dict_);
  WatchRegistry::Lock lock;
  WatchEntry* e = WatchRegistry::table().find_or_add(dict_);
  if (e->watches == 0) {
    if (PyDict_Watch(id, dict_) < 0) [[unlikely]] {
      // Only a watcher id cleared behind the module's back gets here.
      PyErr_Clear();
      WatchRegistry::table().remove(e);
      state_ = State::Unwatched;
      return;
    }
    Py_INCREF(dict_);
  }
  ++e->watches;
  entry_ = e;
  seen_ = e->events.load(std::memory_order_relaxed);
  thread_ = thread;
  state_ = State::Active;
}

void DictWatch::deactivate() noexcept {
  state_ = State::Inactive;
  {
    CriticalSection section(dict_);
    WatchRegistry::Lock lock;
    if (--entry_->watches != 0) return;
    WatchRegistry::table().remove(entry_);
    // Unwatching fails only for a watcher id cleared behind the module's
    // back; an exception set before (a check stopped by one) is kept. The
    // id, once set, never changes.
    const int id = watcher_id.load(std::memory_order_relaxed);
    if (thread_->current_exception == nullptr) [[likely]] {
      if (PyDict_Unwatch(id, dict_) < 0) PyErr_Clear();
    } else {
      py::PyRef kept = py::fetch_error();
      if (PyDict_Unwatch(id, dict_) < 0) PyErr_Clear();
      py::restore_error(std::move(kept));
    }
  }
  // Outside the section: the values' finalizers may run.
  Py_DECREF(dict_);
}

void activate_pending_watches(DictWatch* innermost) noexcept {
  const int id = watcher_id.load(std::memory_order_relaxed);
  if (id == kNoWatcher) {
    for (DictWatch* w = innermost; w != nullptr && w->state_ == DictWatch::State::Inactive; w = w->outer_) {
      w->state_ = DictWatch::State::Unwatched;
    }
    return;
  }
  PyThreadState* thread = PyThreadState_GetUnchecked();
  for (DictWatch* w = innermost; w != nullptr && w->state_ == DictWatch::State::Inactive; w = w->outer_) {
    w->activate(id, thread);
  }
}

}  // namespace tessolin::check
