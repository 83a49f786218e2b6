#include "check/dict_watch.hpp"

#include <mutex>
#include <utility>

#include "binding/error.hpp"
#include "check/critical_section.hpp"

namespace tessolin::check {

namespace {

constexpr int kNoWatcher = -1;
std::atomic<int> watcher_id{kNoWatcher};

// An exception set before a call that must leave it as it was.
class KeptException {
 public:
  KeptException() noexcept : kept_(py::fetch_error()) {}
  ~KeptException() { py::restore_error(std::move(kept_)); }
  KeptException(const KeptException&) = delete;
  KeptException& operator=(const KeptException&) = delete;

 private:
  py::PyRef kept_;
};

}  // namespace

// The active watches of every thread. Where the interpreter lock serialises
// the watches' starts and ends and the callback, the list needs no lock of
// its own; without it, a mutex that never lets go of the thread state: the
// callback runs inside a dict's critical section, and a lock that detached
// while waiting would release that section in the middle of a change. Under
// the lock nothing waits on the interpreter.
class WatchRegistry {
 public:
  class Lock {
   public:
#ifdef Py_GIL_DISABLED
    Lock() { mutex().lock(); }
    ~Lock() { mutex().unlock(); }
#else
    Lock() noexcept {}  // the interpreter lock serialises the list
#endif
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };

  // Links `w`; true when no other active watch is over its dict.
  static bool link(DictWatch* w) noexcept {
    const bool first = find(w->dict_) == nullptr;
    w->prev_ = nullptr;
    w->next_ = head_;
    if (head_ != nullptr) head_->prev_ = w;
    head_ = w;
    return first;
  }
  // Unlinks `w`; true when no other active watch is over its dict.
  static bool unlink(DictWatch* w) noexcept {
    if (w->prev_ != nullptr) {
      w->prev_->next_ = w->next_;
    } else {
      head_ = w->next_;
    }
    if (w->next_ != nullptr) w->next_->prev_ = w->prev_;
    w->prev_ = w->next_ = nullptr;
    return find(w->dict_) == nullptr;
  }
  static void mark_changed(PyObject* dict) noexcept {
    for (DictWatch* w = head_; w != nullptr; w = w->next_) {
      if (w->dict_ == dict) std::atomic_ref<bool>(w->changed_).store(true, std::memory_order_release);
    }
  }

 private:
  static DictWatch* find(PyObject* dict) noexcept {
    for (DictWatch* w = head_; w != nullptr; w = w->next_) {
      if (w->dict_ == dict) return w;
    }
    return nullptr;
  }
#ifdef Py_GIL_DISABLED
  static std::mutex& mutex() noexcept {
    static std::mutex m;
    return m;
  }
#endif
  static inline DictWatch* head_ = nullptr;
};

namespace {

// Every event counts as a change, a value stored over itself included; a
// dict cannot be freed while watched, as each active watch holds it.
int dict_event_callback(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) noexcept {
  WatchRegistry::Lock lock;
  WatchRegistry::mark_changed(dict);
  return 0;
}

}  // namespace

void install_dict_watcher() noexcept {
  if (watcher_id.load(std::memory_order_acquire) != kNoWatcher) return;
  KeptException kept;
  int id = PyDict_AddWatcher(&dict_event_callback);
  if (id < 0) {
    PyErr_Clear();
    return;
  }
  int expected = kNoWatcher;
  if (!watcher_id.compare_exchange_strong(expected, id, std::memory_order_acq_rel)) {
    if (PyDict_ClearWatcher(id) < 0) PyErr_Clear();
  }
}

void DictWatch::activate() noexcept {
  const int id = watcher_id.load(std::memory_order_acquire);
  state_ = State::Unwatched;
  if (id == kNoWatcher) return;
  Py_INCREF(dict_);
  changed_ = false;  // before the watch is linked
  {
    // The watch bits share a word that a change of the dict rewrites under
    // its critical section.
    CriticalSection section(dict_);
    WatchRegistry::Lock lock;
    KeptException kept;
    if (!WatchRegistry::link(this) || PyDict_Watch(id, dict_) == 0) {
      state_ = State::Active;
      return;
    }
    // Only a watcher cleared behind the module's back gets here.
    PyErr_Clear();
    WatchRegistry::unlink(this);
  }
  Py_DECREF(dict_);
}

void DictWatch::deactivate() noexcept {
  {
    CriticalSection section(dict_);
    WatchRegistry::Lock lock;
    if (WatchRegistry::unlink(this)) {
      const int id = watcher_id.load(std::memory_order_acquire);
      KeptException kept;
      if (PyDict_Unwatch(id, dict_) < 0) PyErr_Clear();
    }
  }
  state_ = State::Inactive;
  Py_DECREF(dict_);
}

void activate_pending_watches(DictWatch* innermost) noexcept {
  for (DictWatch* w = innermost; w != nullptr && w->state_ == DictWatch::State::Inactive; w = w->outer_) {
    w->activate();
  }
}

}  // namespace tessolin::check
