// Records and mappings, walked in two stages: a membership stage, then, for
// a non-member in a collecting mode, a report of why.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "check/field_name_table.hpp"
#include "check/precompute.hpp"
#include "check/walk_context.hpp"
#include "check/walk_input.hpp"
#include "errors/path_segment.hpp"
#include "ir/node.hpp"

namespace tessolin::check {

enum class ClauseShape : uint8_t { Closed, Open, StrKeys, General };

ClauseShape clause_shape(const ir::ClauseList& clauses) noexcept;

// Where the fast road of the membership stage stopped: the fields before
// `field_index` passed, `found` of them present, while the dict had `size`
// keys, all of them exact str.
struct MappingSummary {
  bool present = false;
  uint64_t field_index = 0;
  uint64_t found = 0;
  int64_t size = 0;
};

bool walk_mapping(const ir::FieldList& fields, const ir::ClauseList& clauses, WalkInput input, const WalkContext& ctx,
                  MappingSummary* summary);

void report_mapping_failures(const ir::FieldList& fields, const ir::ClauseList& clauses, WalkInput input,
                             const WalkContext& ctx, const MappingSummary& summary);

// Some clause, in order, takes both the key and the value (Membership).
bool walk_mapping_items(const ir::ClauseList& clauses, PyObject* key, PyObject* value, const WalkContext& ctx);

// The UTF-8 of a key that may stand for a declared name: a str, or a str
// subclass instance that hashes and compares like the plain str of its
// text. The view lives as long as the key. Exceptions go through the fatal
// rule.
std::optional<std::string_view> str_key_utf8(PyObject* key, const WalkShared& shared);

// Finds the field a dict key stands for by the key text rule: with the
// record's name table when the validator has one, else by the key's text.
class FieldLookup {
 public:
  FieldLookup(const ir::FieldList& fields, const RecordKeys* entry);
  FieldLookup(const FieldLookup&) = delete;
  FieldLookup& operator=(const FieldLookup&) = delete;

  size_t field_count() const noexcept { return count_; }

  // The position of the field `key` stands for, or field_count(). A str
  // subclass key with hashing or comparison of its own is asked, which is
  // user code: a probing walk gives up there (and is aborted). Exceptions go
  // through the fatal rule.
  size_t index_of(PyObject* key, const WalkShared& shared) const {
    if (table_ != nullptr && is_plain_str_key(key)) {
      const size_t index = table_->find(key);
      return index < count_ ? index : count_;
    }
    if (!PyUnicode_Check(key)) return count_;
    return index_by_text(key, shared);
  }

 private:
  size_t index_by_text(PyObject* key, const WalkShared& shared) const;

  const FieldNameTable* table_;
  NamePositions local_;
  const NamePositions* positions_;
  size_t count_;
};

py::PathSegment key_path_segment(PyObject* key, const WalkShared& shared);

}  // namespace tessolin::check
