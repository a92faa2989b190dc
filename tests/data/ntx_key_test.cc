/*
 * Runs a table of key expressions through parseKeyExpression, checking that a bare field name or
 * UPPER around one yields the upper-cased name and the flag, and that other text yields no value.
 */
#include "data/ntx_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace folian::data::ntx {
namespace {

TEST(NtxKeyExpressionTest, ReadsFieldNamesAndUpperOfAFieldOnly) {
  struct Row {
    const char* text;
    std::optional<std::string> field;  // nullopt: refused
    bool upper;
  };
  // Blanks are dropped around names and parentheses but not inside a name. F1234567_9 has the
  // longest accepted length, 10 characters; ELEVENCHARS has 11 and is refused.
  const Row rows[] = {
      {"TITLE", "TITLE", false},
      {"title", "TITLE", false},
      {"  Type ", "TYPE", false},
      {"LST_UPDT", "LST_UPDT", false},
      {"F1234567_9", "F1234567_9", false},
      {"UPPER(TITLE)", "TITLE", true},
      {"upper( title )", "TITLE", true},
      {"Upper (Desc)", "DESC", true},
      {"", std::nullopt, false},
      {"ELEVENCHARS", std::nullopt, false},
      {"TITLE+AUTHOR", std::nullopt, false},
      {"LEFT(TITLE,5)", std::nullopt, false},
      {"UPPER(TITLE", std::nullopt, false},
      {"UPPER()", std::nullopt, false},
      {"UPPER(UPPER(TITLE))", std::nullopt, false},
      {"LOWER(TITLE)", std::nullopt, false},
      {"CATALOG->TITLE", std::nullopt, false},
      {"TI TLE", std::nullopt, false},
      {"DTOS(ADDED)", std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("expression \"") + row.text + "\"");
    const std::optional<KeyExpression> parsed = parseKeyExpression(row.text);
    // Both sides must agree before row.field is dereferenced below; a mismatch ends the test at
    // this row.
    ASSERT_EQ(parsed.has_value(), row.field.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->field, *row.field);
      EXPECT_EQ(parsed->upper, row.upper);
    }
  }
}

}  // namespace
}  // namespace folian::data::ntx
