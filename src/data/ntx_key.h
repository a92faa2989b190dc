#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folian::data::ntx {

// What an index is keyed on: one field, optionally upper-cased.
struct KeyExpression {
  std::string field;  // upper case
  bool upper = false;
};

// Reads a key expression of the forms we can evaluate: a field name (1 to 10 letters, digits or
// underscores) or UPPER(field), in any case, with blanks around the parts. Anything else (other
// functions, concatenations, aliases) gives std::nullopt.
std::optional<KeyExpression> parseKeyExpression(std::string_view text);

}  // namespace folian::data::ntx
