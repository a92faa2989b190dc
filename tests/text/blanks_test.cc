#include "text/blanks.h"

#include <gtest/gtest.h>

#include <string>

namespace folian::text {
namespace {

// Every length up to five words, every run of trailing blanks, the last other byte anywhere and
// of any kind (a blank's neighbours 1Fh and 21h, a tab, a byte above 7Fh): the same answer as
// taking blanks off one at a time.
TEST(BlanksTest, TakesOffExactlyTheTrailingBlanksWhereverTheyStart) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t blanks = 0; blanks <= length; ++blanks) {
      for (const char other : {'A', '\x1F', '\x21', '\t', '\xFF'}) {
        std::string text(length - blanks, other);
        if (!text.empty()) text[0] = 'X';  // blanks inside the text stay
        if (text.size() > 2) text[1] = ' ';
        text.append(blanks, ' ');
        std::string expected = text;
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(withoutTrailingBlanks(text), expected)
            << "length " << length << ", " << blanks << " blanks, other byte " << int(other);
      }
    }
  }
}

}  // namespace
}  // namespace folian::text
