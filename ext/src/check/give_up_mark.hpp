// Where a probing walk gave up, kept for the walk that follows it.
//
// A probe (validate's first walk, a record's walk of its first field among
// its keys, the walk of a record whose fields run no user code for ordinary
// values) gives up before any user code, and the walk after it retraces its
// steps: until user code runs nothing can have changed, and every probe
// started on the way would give up again at the same place. So a give-up is
// marked with the check's count of user calls, and while the count is the
// same no probe starts. One mark, not a list of the records on the way: a
// nesting of any depth gives up once.
#pragma once

#include <cstdint>

namespace tessolin::check {

class GiveUpMark {
 public:
  // A probe gave up, no user code having run since the check counted
  // `calls`.
  void note(uint64_t calls) noexcept { mark_ = calls + 1; }
  // Whether a probe gave up and no user code ran since.
  bool holds(uint64_t calls) const noexcept { return mark_ == calls + 1; }

 private:
  uint64_t mark_ = 0;  // the count of user calls at the give-up, plus one
};

}  // namespace tessolin::check
