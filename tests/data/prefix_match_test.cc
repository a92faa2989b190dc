#include "data/prefix_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace folian::data {
namespace {

// Fields of every width up to 40 bytes and values of every length up to one past the width,
// equal to the field's start or differing at one byte: the masked eight-byte compare answers as
// matches() does, and reads no byte past the field (the sanitizers see to that).
TEST(PrefixMatchTest, AnswersAsTheEqualsComparisonForEveryWidthAndValue) {
  std::mt19937 random(5);
  for (std::size_t width = 1; width <= 40; ++width) {
    std::string field(width, '\0');
    for (char& c : field) c = static_cast<char>(random() % 256);
    for (std::size_t length = 0; length <= width + 1; ++length) {
      std::string value = field.substr(0, std::min(length, width));
      value.resize(length, 'Z');
      std::vector<std::string> values = {value};
      for (std::size_t at = 0; at < value.size(); ++at) {
        values.push_back(value);
        values.back()[at] = static_cast<char>(values.back()[at] ^ 0x80);
      }
      for (const std::string& tried : values) {
        const std::vector<char> alone(field.begin(), field.end());  // nothing after the field
        EXPECT_EQ(PrefixMatcher(width, tried)(alone.data()), matches(field, tried))
            << "width " << width << ", value of " << tried.size() << " bytes";
      }
    }
  }
}

// Several values at once: each match found once, "" matching every field, a value that
// begins with another found with it.
TEST(PrefixMatchTest, ValueMatcherFindsEveryValueTheFieldMatches) {
  const std::vector<std::string> values = {"TEXT", "", "TEXTBOOK", "NOVEL", "T", "TEXT"};
  const ValueMatcher matcher(10, values);
  for (const std::string field :
       {"TEXTBOOK  ", "TEXT      ", "NOVEL     ", "TE        ", "          ", "XTEXT     "}) {
    std::vector<std::size_t> found;
    matcher.forEachMatch(field.data(), [&](std::size_t i) { found.push_back(i); });
    std::sort(found.begin(), found.end());
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (matches(field, values[i])) expected.push_back(i);
    }
    EXPECT_EQ(found, expected) << '"' << field << '"';
  }
}

}  // namespace
}  // namespace folian::data
