// Watching the dict of a record being checked, so that the walk reads it
// again after user code only when that code changed it.
//
// A record walk makes a DictWatch over its dict, inactive, and links it as
// the innermost of its check's chain. The check's next user call activates
// every inactive watch of the chain before that code runs (may_run_user_code
// calls activate_pending_watches), so a record whose fields run no user code
// pays four stores and no watch. An active watch holds its dict and is told
// of every change to it, from any thread, through one dict watcher for the
// process. The watcher marks the dict in CPython's own bits, which are
// flags, not counts: a process-wide registry of active watches knows when
// the first watch of a dict starts and the last one ends (a predicate that
// checks the same dict again, two threads checking one dict).
//
// Where no watcher could be registered (an interpreter holds 8), a watch
// says "changed" after any user code, so the walk reads the dict again as
// often as it always did.
#pragma once

#include <Python.h>

#include <atomic>

namespace tessolin::check {

// Registers the process's dict watcher; once, at module start. Leaves no
// exception set.
void install_dict_watcher() noexcept;

class DictWatch {
 public:
  // `chain` is the check's innermost watch, which this one becomes.
  DictWatch(PyObject* dict, DictWatch** chain) noexcept : dict_(dict), chain_(chain), outer_(*chain) {
    *chain = this;
  }
  ~DictWatch() {
    *chain_ = outer_;
    if (state_ == State::Active) deactivate();
  }
  DictWatch(const DictWatch&) = delete;
  DictWatch& operator=(const DictWatch&) = delete;

  // After user code ran: whether the dict may have changed since the last
  // ask (or since the watch was made). True when the dict is not watched
  // (no watcher, or the watch could not start).
  bool take_change() noexcept {
    return state_ != State::Active || std::atomic_ref<bool>(changed_).exchange(false, std::memory_order_acq_rel);
  }

  bool pending() const noexcept { return state_ == State::Inactive; }

 private:
  friend void activate_pending_watches(DictWatch* innermost) noexcept;
  friend class WatchRegistry;

  // Inactive: no user code ran since it was made. Active: watched, linked in
  // the registry, holding the dict. Unwatched: user code ran, unseen.
  enum class State : uint8_t { Inactive, Active, Unwatched };

  void activate() noexcept;
  void deactivate() noexcept;

  // The fields below state_ are set when the watch starts: a record whose
  // fields run no user code pays for these four alone.
  PyObject* dict_;
  DictWatch** chain_;
  DictWatch* outer_;
  State state_ = State::Inactive;
  bool changed_;  // through std::atomic_ref: the callback may run on any thread
  // Links of the registry's list of active watches; under its lock.
  DictWatch* prev_;
  DictWatch* next_;
};

// Activates `innermost` and each inactive watch outside it. Watches further
// out than an active one are active already: activation always runs from
// the innermost outwards.
void activate_pending_watches(DictWatch* innermost) noexcept;

}  // namespace tessolin::check
