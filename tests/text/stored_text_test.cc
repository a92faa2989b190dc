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

}  // namespace
}  // namespace folian::text
