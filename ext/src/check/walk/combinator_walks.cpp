// Intersections, complements and references.
#include <string>
#include <vector>

#include "check/recording.hpp"
#include "check/walk/walks.hpp"
#include "check/walk_node.hpp"
#include "ir/node_walk.hpp"
#include "ir/error_codes.hpp"

namespace tessolin::check {

// Every member must accept the input; outside CollectAll the loop stops at the first member that
// refuses it, so later members are never walked.
bool walk_intersection(const ir::NodeList& members, WalkInput input, const WalkContext& ctx) {
  if (ctx.mode != WalkMode::CollectAll) {
    for (const ir::SchemaNode& member : members) {
      if (!walk_node(member, input, ctx)) return false;
    }
    return true;
  }
  // The path length at entry: a new violation with a path this long concerns the input itself, not
  // a part of it. At path ["a"], a member's violation at ["a"] ends the walk, while one at ["a",
  // "b"] is kept and the next member still runs.
  const size_t path_length = ctx.path->size();
  bool all = true;
  for (const ir::SchemaNode& member : members) {
    // Only violations added after this mark belong to this member, so only those are scanned
    // below.
    const size_t before = ctx.violations->size();
    if (walk_node(member, input, ctx)) continue;
    all = false;
    if (ctx.shared->aborted()) return false;
    // A failure of the value itself ends the walk; failures inside
    // different parts of it are all collected.
    for (size_t i = before; i < ctx.violations->size(); ++i) {
      if ((*ctx.violations)[i].path.size() == path_length) return false;
    }
  }
  return all;
}

bool walk_complement(const ir::SchemaNode& inner, WalkInput input, const WalkContext& ctx) {
  std::vector<py::PathSegment> path;
  std::vector<py::Violation> violations;
  // The inner walk records into its own path and violations in Membership mode, so none of its
  // reasons reach the report; only the single violation below does.
  WalkContext sub = sub_context(ctx, &path, &violations, WalkMode::Membership);
  const bool inner_member = walk_node(inner, input, sub);
  // A walk that stopped (a probe that gave up, a fatal error) is no answer:
  // neither is its complement.
  if (ctx.shared->aborted()) return false;
  if (inner_member && ctx.collecting()) {
    push_violation(errors::code::kUnexpectedMatch, "not " + std::string(ir::kind_display_name(inner)), input, ctx);
  }
  return !inner_member;
}

bool walk_reference(uint64_t definition, WalkInput input, const WalkContext& ctx) {
  RecursionGuard& guard = *ctx.shared->guard;
  const uint64_t identity = input.identity();
  // The guard holds pairs of input identity and definition, so meeting the same object under the
  // same definition again marks a cyclic value.
  if (guard.holds(identity, definition)) {
    push_violation(errors::code::kRecursionLoop, "a finite (non-cyclic) value", input, ctx);
    return false;
  }
  if (guard.full()) {
    push_violation(errors::code::kRecursionLimit,
                   "at most " + std::to_string(kMaxRecursionEntries) + " levels of recursion", input, ctx);
    return false;
  }
  if (definition >= ctx.shared->definitions.size()) return false;
  // Push and pop bracket the walk, so the guard holds only the definitions entered along the
  // current chain.
  guard.push(identity, definition);
  const bool member = walk_node(ctx.shared->definitions[definition], input, ctx);
  guard.pop();
  return member;
}

}  // namespace tessolin::check
