// Watching the dict of a record being checked, so that the walk reads it
// again after user code only when that code changed it.
//
// A record walk makes a DictWatch over its dict, inactive, and links it as
// the innermost of its check's chain. Before any call that may run user
// code, every inactive watch of the chain starts (may_run_user_code calls
// activate_pending_watches), so a record whose fields run no user code pays
// four stores and no watch. A started watch counts on its dict's entry in
// the process's registry (watch_registry.hpp), which one dict watcher tells
// of every change; the watch remembers the entry's event count it saw last.
// The chain and the watches live on the check's own stack and are reached
// only from it.
//
// Where no watcher could be registered (an interpreter holds 8), a watch
// says "changed" after any user code, so the walk reads the dict again as
// often as it always did.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

#include "check/watch_registry.hpp"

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
  // ask (or since the watch started). True when the dict is not watched
  // (no watcher, or the watch could not start).
  bool take_change() noexcept {
    if (state_ != State::Active) return true;
    const uint64_t now = entry_->events.load(std::memory_order_acquire);
    if (now == seen_) return false;
    seen_ = now;
    return true;
  }

  bool pending() const noexcept { return state_ == State::Inactive; }

 private:
  friend void activate_pending_watches(DictWatch* innermost) noexcept;

  // Inactive: no user code ran since it was made. Active: counted on its
  // dict's entry. Unwatched: user code ran, unseen.
  enum class State : uint8_t { Inactive, Active, Unwatched };

  [[gnu::always_inline]] inline void activate(int watcher_id, PyThreadState* thread) noexcept;
  void deactivate() noexcept;

  // The fields below state_ are set when the watch starts: a record whose
  // fields run no user code pays for these four alone.
  PyObject* dict_;
  DictWatch** chain_;
  DictWatch* outer_;
  State state_ = State::Inactive;
  WatchEntry* entry_;
  uint64_t seen_;  // the entry's event count when last asked
  PyThreadState* thread_;  // the check's, which ends the watch
};

// Starts `innermost` and each inactive watch outside it, before user code
// runs (no exception is set then). Watches further out than an active one
// are active already: they always start from the innermost outwards.
void activate_pending_watches(DictWatch* innermost) noexcept;

}  // namespace tessolin::check
