#include "text/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace folian::text {
namespace {

TEST(ControlBytesTest, ControlBytesAreBelow20hAnd7Fh) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(isControlByte(static_cast<char>(byte)), byte < 0x20 || byte == 0x7f) << byte;
  }
}

TEST(ControlBytesTest, TextsWithAndWithoutControlBytes) {
  struct Case {
    std::string bytes;
    bool holds;
  };
  const Case cases[] = {
      {"", false},
      {"DUNE", false},
      {std::string(64, ' '), false},
      {"BELL\x07", true},
      {"FORM\x0c FEED", true},
      {"\x1b@RESET", true},
      {std::string("NUL\0", 4), true},
      {"DEL\x7f", true},
      {"caf\x82 \xff\x80\x9f\xa0", false},  // bytes from 80h on are glyphs
      {" !~\x7e\x80", false},               // the neighbours of the control bytes
  };
  for (const Case& c : cases) EXPECT_EQ(holdsControlByte(c.bytes), c.holds) << c.bytes;
}

// The bytes are looked at eight at a time and the tail one by one: each byte alone at each place
// of texts of every length up to three words and a tail, among neighbours that are no control
// bytes (20h, 7Eh, 80h and FFh, which a borrow between bytes of a word would touch).
TEST(ControlBytesTest, EveryByteIsJudgedAtEveryPlaceOfTheWordsAndTheTail) {
  for (const char neighbour : {'\x20', '\x7e', '\x80', '\xff'}) {
    for (std::size_t size = 1; size <= 28; ++size) {
      EXPECT_FALSE(holdsControlByte(std::string(size, neighbour)))
          << "size " << size << " of " << int{static_cast<unsigned char>(neighbour)};
      for (std::size_t at = 0; at < size; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string bytes(size, neighbour);
          bytes[at] = static_cast<char>(byte);
          ASSERT_EQ(holdsControlByte(bytes), byte < 0x20 || byte == 0x7f)
              << "byte " << byte << " at " << at << " of " << size << " among "
              << int{static_cast<unsigned char>(neighbour)};
        }
      }
    }
  }
}

}  // namespace
}  // namespace folian::text
