// Where a probing walk gave up, kept for the walk that follows it.
//
// A record's membership walk probes its first field while it reads its
// keys, and a probe gives up before any user code. Nested records each
// probe their own first field, so a predicate at the bottom of records
// nested in their first fields would be reached once per level, each walk
// after a give-up probing the next level again. The records whose probe
// gave up are noted, innermost first, as the probe unwinds. Until user code
// runs nothing can have changed, and the walk after the give-up retraces
// the probe's steps: each noted record, met again in the same order from
// the outermost, skips a probe that would give up again and walks its first
// field after its keys, as it would after that give-up.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>

namespace tessolin::check {

class GiveUpTrail {
 public:
  // A record over `dict` whose first field's probe gave up, no user code
  // having run since the check counted `calls`. Past the capacity the
  // outermost records are not noted: they probe again.
  void note(PyObject* dict, const void* record, uint64_t calls) noexcept {
    if (calls != calls_) {
      // Marks noted before user code ran are stale.
      count_ = 0;
      calls_ = calls;
    }
    if (count_ < marks_.size()) marks_[count_++] = Mark{dict, record};
  }

  // Whether the record over `dict` is the outermost one noted and no user
  // code ran since: its probe would give up again. Taken off the trail.
  bool take(PyObject* dict, const void* record, uint64_t calls) noexcept {
    if (count_ == 0) return false;
    if (calls != calls_) {
      count_ = 0;
      return false;
    }
    const Mark& last = marks_[count_ - 1];
    if (last.dict != dict || last.record != record) return false;
    --count_;
    return true;
  }

  // Carries the trail of a probe over to the walk that follows it, both
  // counting user calls from 0.
  void take_over(const GiveUpTrail& probe) noexcept {
    count_ = probe.count_;
    calls_ = probe.calls_;
    for (uint32_t i = 0; i < count_; ++i) marks_[i] = probe.marks_[i];
  }

 private:
  struct Mark {
    PyObject* dict;
    const void* record;
  };
  // Left uninitialised: only the first count_ marks are read.
  std::array<Mark, 64> marks_;
  uint32_t count_ = 0;
  uint64_t calls_ = 0;
};

}  // namespace tessolin::check
