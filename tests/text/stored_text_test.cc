#include "text/stored_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp437.h"
#include "text/utf8.h"

namespace folian::text {
namespace {

// Every byte 01h-FFh becomes one character and comes back as the same byte; 00h becomes a blank.
TEST(StoredTextTest, EveryByteHasOneCharacterThatGivesItBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string utf8(storedByteUtf8(static_cast<std::uint8_t>(byte)));
    std::size_t at = 0;
    const std::optional<char32_t> code_point = decodeUtf8(utf8, at);
    ASSERT_TRUE(code_point) << "byte " << byte;
    EXPECT_EQ(at, utf8.size()) << "byte " << byte << ": more than one character";
    if (byte == 0) {
      EXPECT_EQ(*code_point, U' ');
      continue;
    }
    EXPECT_EQ(unicodeToCp437(*code_point), std::optional<std::uint8_t>(byte)) << "byte " << byte;
  }
  std::string all;
  appendStoredUtf8(all, "J\x9ARGEN \x01\x0D\x0A\xFF");
  EXPECT_EQ(all, "JÜRGEN ☺♪◙\u00A0");
}

TEST(Utf8Test, OnlyTheShortestFormOfACodePointDecodes) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> code_point;
  };
  const Case cases[] = {
      {"A", U'A'},
      {"\xC3\xA9", U'é'},
      {"\xE2\x99\xAA", U'♪'},
      {"\xF0\x9F\x93\x9A", U'\U0001F4DA'},
      {"\x80", std::nullopt},              // a continuation byte alone
      {"\xC3", std::nullopt},              // cut off
      {"\xC3\x28", std::nullopt},          // not a continuation
      {"\xC0\xAF", std::nullopt},          // '/' in two bytes
      {"\xE0\x80\xAF", std::nullopt},      // and in three
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // past 10FFFFh
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, at), c.code_point) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(at, c.code_point ? c.bytes.size() : 0) << ::testing::PrintToString(c.bytes);
    if (c.code_point) {
      std::string encoded;
      appendUtf8(encoded, *c.code_point);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

}  // namespace
}  // namespace folian::text
