#include "text/blanks.h"

#include <gtest/gtest.h>

#include <string>

namespace folian::text {
namespace {

TEST(BlanksTest, OnlyTheBlanksAtTheEndGo) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" ", ""},
      {std::string(64, ' '), ""},
      {"DUNE", "DUNE"},
      {"DUNE" + std::string(60, ' '), "DUNE"},
      {"  DUNE  ", "  DUNE"},  // leading blanks stay
      {"A B       ", "A B"},
      {"TAB\t", "TAB\t"},  // only the blank counts
      {std::string("NUL\0 ", 5), std::string("NUL\0", 4)},
      {"\xa0\xa0", "\xa0\xa0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutTrailingBlanks(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

// The blanks go eight at a time, then those ending a word are counted: a last other byte at every
// place before, inside and between the words of blanks, in texts of every length up to three words.
TEST(BlanksTest, TheLastOtherByteIsKeptWhereverItStands) {
  for (std::size_t size = 1; size <= 24; ++size) {
    for (std::size_t last = 0; last < size; ++last) {
      std::string text(size, ' ');
      text[last] = 'x';
      const std::string_view kept = withoutTrailingBlanks(text);
      EXPECT_EQ(kept.size(), last + 1) << "size " << size << ", x at " << last;
      EXPECT_EQ(kept.data(), text.data()) << "a view of the text itself";
    }
  }
}

}  // namespace
}  // namespace folian::text
