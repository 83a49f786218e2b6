// The dicts that checks are watching, process-wide: one heap entry per
// watched dict, holding how many watches are over it and how many changes
// it has had.
//
// Nothing here points into a thread's C stack. A check's watches live on
// its stack and point at their entries, never the other way round, so a
// greenlet that is switched out (its stack slice copied away and the
// addresses reused by the next one) or a thread lost in a fork() leaves no
// dangling pointer behind: the table holds only dicts and heap entries.
//
// An entry lives as long as a watch counts on it and holds one reference to
// its dict, so the dict cannot be freed while watched (its address is no
// other dict's). CPython's watch bits are flags, not counts: the entry's
// count tells when the first watch of a dict starts (PyDict_Watch) and the
// last one ends (PyDict_Unwatch), as a predicate that checks the same dict
// again, or two threads checking one dict, need.
//
// A watch lost with its thread (a fork() while another thread's check
// waited in user code, or a greenlet dropped without being ended) never
// ends: its entry keeps the dict watched and holds one reference to it for
// the life of the process, one entry per dict the lost checks watched.
#pragma once

#include <Python.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tessolin::check {

struct WatchEntry {
  PyObject* dict = nullptr;  // held; null while the entry is free
  uint32_t watches = 0;      // under the registry's lock
  uint32_t slot = 0;         // where the table holds it
  // Changes of the dict; read by the watching threads without the lock.
  std::atomic<uint64_t> events{0};
  WatchEntry* next_free = nullptr;
};

// The watched dicts, found by address: open addressing with linear probing,
// at most half full counting the slots of removed entries. An entry knows
// its slot, so removing it is one store; the table is cleared whenever its
// last entry goes, which is at the end of most checks. Entries are made once
// and kept on a free list: checks allocate only while the most dicts ever
// watched at once grows.
class WatchTable {
 public:
  constexpr WatchTable() noexcept = default;

  WatchEntry* find(PyObject* dict) const noexcept {
    if (slots_ == nullptr) return nullptr;
    for (size_t i = home(dict);; i = (i + 1) & mask_) {
      WatchEntry* e = slots_[i];
      if (e == nullptr) return nullptr;
      if (e != removed() && e->dict == dict) return e;
    }
  }

  // The entry of `dict`; a new one has no watch counting on it.
  WatchEntry* find_or_add(PyObject* dict) {
    if (2 * (used_ + 1) > capacity_) [[unlikely]] rebuild();
    size_t i = home(dict);
    size_t reuse = capacity_;  // the first removed entry's slot on the way
    for (; slots_[i] != nullptr; i = (i + 1) & mask_) {
      WatchEntry* e = slots_[i];
      if (e == removed()) {
        if (reuse == capacity_) reuse = i;
      } else if (e->dict == dict) {
        return e;
      }
    }
    if (reuse != capacity_) {
      i = reuse;
    } else {
      ++used_;
    }
    WatchEntry* e = free_;
    if (e != nullptr) [[likely]] {
      free_ = e->next_free;
    } else {
      e = new WatchEntry;  // never freed: kept for reuse
    }
    e->dict = dict;
    e->slot = static_cast<uint32_t>(i);
    slots_[i] = e;
    ++count_;
    return e;
  }

  // Takes out an entry no watch counts on.
  void remove(WatchEntry* e) noexcept {
    slots_[e->slot] = removed();
    e->dict = nullptr;
    e->next_free = free_;
    free_ = e;
    if (--count_ == 0) {
      std::fill_n(slots_.get(), capacity_, nullptr);
      used_ = 0;
    }
  }

 private:
  // Marks the slot of a removed entry, which a search goes past.
  static WatchEntry* removed() noexcept { return reinterpret_cast<WatchEntry*>(alignof(WatchEntry)); }

  size_t home(PyObject* dict) const noexcept {
    // Objects are 16-byte aligned; Fibonacci hashing spreads the rest.
    const uint64_t h = (reinterpret_cast<uintptr_t>(dict) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 40) & mask_;
  }
  // Drops the removed entries' slots, doubling the table when it is more
  // than a quarter full of live ones.
  void rebuild() {
    const size_t size = capacity_ == 0 ? 64 : (4 * count_ >= capacity_ ? 2 * capacity_ : capacity_);
    std::unique_ptr<WatchEntry*[]> old = std::move(slots_);
    const size_t old_size = capacity_;
    slots_ = std::make_unique<WatchEntry*[]>(size);  // zeroed
    capacity_ = size;
    mask_ = size - 1;
    used_ = count_;
    for (size_t k = 0; k < old_size; ++k) {
      WatchEntry* e = old[k];
      if (e == nullptr || e == removed()) continue;
      size_t i = home(e->dict);
      while (slots_[i] != nullptr) i = (i + 1) & mask_;
      e->slot = static_cast<uint32_t>(i);
      slots_[i] = e;
    }
  }

  std::unique_ptr<WatchEntry*[]> slots_;
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;  // live entries
  size_t used_ = 0;   // slots holding a live or a removed entry
  WatchEntry* free_ = nullptr;
};

// The process's table, and the lock that guards it where the interpreter
// lock does not. Without the interpreter lock, a mutex that never lets go of
// the thread state: the watcher's callback runs inside a dict's critical
// section, and a lock that detached while waiting would release that
// section in the middle of a change. Nothing under the mutex waits on the
// interpreter or on another lock, so it is always let go soon; and since a
// thread holding it is attached, a fork(), which first stops every other
// thread where it is detached, never leaves it held in the child.
class WatchRegistry {
 public:
  class Lock {
   public:
#ifdef Py_GIL_DISABLED
    Lock() { mutex_.lock(); }
    ~Lock() { mutex_.unlock(); }
#else
    Lock() noexcept {}  // the interpreter lock serialises the table
#endif
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };

  static WatchTable& table() noexcept { return table_; }

 private:
  static constinit inline WatchTable table_{};
#ifdef Py_GIL_DISABLED
  static inline std::mutex mutex_;
#endif
};

}  // namespace tessolin::check
