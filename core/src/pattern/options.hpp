// How a pattern is read and what it may cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "limits/limits.hpp"

namespace tessolin::pattern {

struct Options {
  // The text matched is the UTF-8 of a str: refuse every item that could match
  // bytes that are not UTF-8. Off for patterns over arbitrary bytes.
  bool utf8 = true;
  // Nesting levels taken by the wrapper the pattern is matched in: 2 for the
  // anchored full match of validation, 1 for a bare non-capturing group.
  uint32_t wrapper_depth = 2;
  uint32_t nest_limit = limits::kPatternNesting;
  // Estimated heap size of the compiled automaton (states and transitions).
  size_t size_limit = limits::kPatternSizeBytes;
  // The matcher's deterministic automaton is built at compile time when it
  // stays within these; otherwise matching simulates the automaton instead.
  uint32_t dfa_state_limit = limits::kPatternDfaStates;
  size_t dfa_table_limit = limits::kPatternDfaTableBytes;
};

// The engine's refusal of a pattern: a message of our own, ready to embed.
struct PatternError {
  static constexpr size_t kNoPosition = static_cast<size_t>(-1);

  std::string message;  // the reason, then " at position N" where it points at a place
  std::string reason;   // the message without its position; empty where it has none
  size_t position = kNoPosition;  // N, in code points of the source

  // The message with N counted from code point `start` of the source, for a
  // caller that put `start` code points of its own before its user's text.
  std::string message_from(size_t start) const {
    if (position == kNoPosition || position < start) return message;
    return reason + " at position " + std::to_string(position - start);
  }
};

}  // namespace tessolin::pattern
