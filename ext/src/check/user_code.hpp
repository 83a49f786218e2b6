// Where the walk may call into user code, and the probing walk that must
// not.
//
// A collecting check first runs a probing walk: the Membership walk of
// is_valid, with one difference: it stops (gives up) before any call that
// may run user code (predicates, __eq__ of a literal's own class,
// isinstance through a metaclass's hook or a __class__ property, getattr,
// __iter__ of a set subclass, len() of what is no builtin container, bounds
// and divisors of other than plain scalars, dict lookups among keys that
// are not exact str; user_code_classes.hpp tells which). A member found
// that way is the answer; otherwise the recording walk runs from the root,
// so every user call happens exactly as often as without the probe.
#pragma once

#include <Python.h>

#include "check/dict_watch.hpp"
#include "check/user_code_classes.hpp"
#include "check/walk_context.hpp"

namespace tessolin::check {

// Right before any Python code of the user's runs (a call, a repr): counts
// it and starts watching the dicts of the records being walked, so a change
// that code makes is seen.
inline void before_user_code(const WalkShared& shared) noexcept {
  ++*shared.user_calls;
  DictWatch* innermost = shared.watches;
  if (innermost != nullptr && innermost->pending()) [[unlikely]] activate_pending_watches(innermost);
}

// True outside a probing walk, after before_user_code. In one, marks it
// given up, aborts it and returns false: the caller returns a non-member
// without the call.
inline bool may_run_user_code(const WalkShared& shared) noexcept {
  if (!shared.probing()) {
    before_user_code(shared);
    return true;
  }
  *shared.abort |= kAbortBit | kGaveUpBit;
  shared.gave_up_mark->note(*shared.user_calls);
  return false;
}

}  // namespace tessolin::check
