#pragma once

// An imported value made into what a record field stores, as the record forms store what is
// typed: code page 437 bytes, upper-cased where the form's entry upper-cases (every field of a
// record: all their entries have "@!"), no longer than the field.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace folian::admin {

struct ValueRules {
  bool keepCase = false;  // store the letters as given, not upper-cased
  bool fold = false;      // a character code page 437 lacks is stored as its folding (fold.h)
  bool cut = false;       // a value longer than its field is cut to the field's width
};

// What is wrong with a value, or nothing.
struct ValueProblem {
  std::string what;
  bool wholeRow = false;  // no one field is at fault (invalid UTF-8)
};

// Stores into `out` the bytes that a field `width` bytes wide holds for the UTF-8 `value`
// (without trailing blanks: the field's own blanks pad it). Returns the problem instead when
// there is one, leaving `out` undefined.
std::optional<ValueProblem> storedValue(std::string_view value, std::size_t width,
                                        const ValueRules& rules, std::string& out);

// The type of `catalog` whose value `stored` (code page 437, without trailing blanks) equals
// without regard to case, or nullptr.
const catalog::RecordType* matchingType(const catalog::Catalog& catalog, std::string_view stored);

// The catalog's type values as a list for messages: "NOVEL, BIOGRAPHY, ...".
std::string typeList(const catalog::Catalog& catalog);

}  // namespace folian::admin
