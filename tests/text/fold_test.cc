#include "text/fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "text/utf8.h"

namespace folian::text {
namespace {

// The code page 437 bytes of a UTF-8 text whose every character the page holds.
std::string bytesOf(std::string_view utf8) {
  const std::optional<std::string> bytes = utf8ToCp437(utf8);
  EXPECT_TRUE(bytes.has_value()) << utf8;
  return bytes.value_or("");
}

TEST(FoldTest, EveryCharacterThePageHoldsIsStoredAsItsOwnByte) {
  for (int byte = 0x01; byte < 256; ++byte) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(foldToCp437(glyph), std::string(1, static_cast<char>(byte))) << "byte " << byte;
  }
}

TEST(FoldTest, CharactersThePageLacksAreStoredAsTheirFolding) {
  struct Case {
    char32_t character;
    std::string_view bytes;
  };
  const Case cases[] = {
      {U'’', "'"},
      {U'‘', "'"},
      {U'“', "\""},
      {U'”', "\""},
      {U'„', "\""},
      {U'—', "-"},
      {U'–', "-"},
      {U'−', "-"},
      {U'…', "..."},
      {U'Œ', "OE"},
      {U'œ', "oe"},
      {U'ā', "a"},
      {U'Ł', "L"},
      {U'ł', "l"},
      {U'Ø', "O"},
      {U'ø', "o"},
      {U'þ', "th"},
      {U'Þ', "TH"},
      {U'À', "A"},
      {U'ã', "a"},
      {U'Č', "C"},
      {U'š', "s"},
      {U'ẞ', "SS"},
      {U'ﬁ', "fi"},
      {U'©', "(C)"},
      {U'×', "x"},
      {U'\u2009', " "},
      // No folding: nothing can store them.
      {U'€', ""},
      {U'\t', ""},
      {U'\0', ""},
      {0x0085, ""},
      {U'ж', ""},
      {0x1F600, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldToCp437(c.character), c.bytes) << "U+" << std::hex << int(c.character);
  }
}

TEST(FoldTest, LettersMatchWithoutCaseAndAccents) {
  struct Case {
    std::string_view utf8;
    std::string_view folded;
  };
  const Case cases[] = {
      {"é", "E"},
      {"É", "E"},
      {"e", "E"},
      {"E", "E"},
      {"ß", "SS"},
      {"Æ", "AE"},
      {"æ", "AE"},
      {"ñ", "N"},
      {"Ñ", "N"},
      {"ÿ", "Y"},
      {"ª", "A"},
      {"σ", "Σ"},
      {"Σ", "Σ"},
      {"φ", "Φ"},
      {"²", "2"},
      {"\u00A0", " "},
      {"Crème Brûlée", "CREME BRULEE"},
      {"Straße", "STRASSE"},
      {"Œuvres", "OEUVRES"},
      {"ÆSOP", "AESOP"},
      {"12-b/c", "12-B/C"},  // digits and punctuation as they are
      {"╔═╗", "╔═╗"},        // and every other glyph
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldForMatch(bytesOf(c.utf8)), bytesOf(c.folded)) << c.utf8;
  }
  EXPECT_EQ(foldForMatch(std::string("A\0B\x07", 4)), "A B\x07") << "00h shows blank";
}

// Each byte folds to the capital of its own folding: folding twice changes nothing, so a word
// folded once matches a text folded once.
TEST(FoldTest, FoldingIsIdempotent) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string once = foldForMatch(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(foldForMatch(once), once) << "byte " << byte;
    EXPECT_TRUE(once.size() == 1 || once.size() == 2) << "byte " << byte;
  }
}

// Texts are folded eight bytes at a time where they can be: the same as byte by byte, whatever
// byte stands wherever among the letters' neighbours (` before a, { after z, @ and [ about A-Z),
// 00h and 7Fh.
TEST(FoldTest, FoldingATextIsFoldingEachOfItsBytes) {
  const std::string mixed(
      "az`{@[\0\x7F"
      "AZaz09 .x",
      17);
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < mixed.size(); ++at) {
      std::string text = mixed;
      text[at] = static_cast<char>(byte);
      std::string each;
      for (const char c : text) each += matchFolding(static_cast<std::uint8_t>(c));
      ASSERT_EQ(foldForMatch(text), each) << "byte " << byte << " at " << at;
    }
  }
}

// The blanks left out at the end of a text are just the bytes whose folding is a blank.
TEST(FoldTest, TheBlanksAtTheEndAreTheBytesFoldedAsABlank) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = std::string("A ") + static_cast<char>(byte);
    const bool blank = foldForMatch(text.substr(2)) == " ";
    EXPECT_EQ(lengthBeforeMatchBlanks(text), blank ? 1u : 3u) << "byte " << byte;
  }
  EXPECT_EQ(lengthBeforeMatchBlanks(std::string(" \0\xFF", 3)), 0u);
  EXPECT_EQ(lengthBeforeMatchBlanks(""), 0u);
  std::string folded = "KEPT|";
  appendFoldForMatch(folded, bytesOf("ße"));
  EXPECT_EQ(folded, "KEPT|SSE") << "appended to what is there";
}

TEST(FoldTest, WordsAreSplitAtBlanksAfterFolding) {
  EXPECT_EQ(matchWords(bytesOf("  salt  Wäter ")), (std::vector<std::string>{"SALT", "WATER"}));
  EXPECT_EQ(matchWords(bytesOf("a\u00A0b")), (std::vector<std::string>{"A", "B"}))
      << "the no-break blank shows blank";
  EXPECT_TRUE(matchWords("   ").empty());
  EXPECT_TRUE(matchWords("").empty());
}

TEST(FoldTest, Utf8TextInCodePage437) {
  char32_t unfoldable = 1;
  EXPECT_EQ(utf8ToCp437("Œuvres — “Vol. 1”…", &unfoldable), "OEuvres - \"Vol. 1\"...");
  EXPECT_EQ(unfoldable, 0u);
  EXPECT_EQ(utf8ToCp437("prix 5 €", &unfoldable), std::nullopt);
  EXPECT_EQ(unfoldable, U'€');
  EXPECT_EQ(utf8ToCp437("caf\xe9", &unfoldable), std::nullopt) << "Latin-1 is no UTF-8";
  EXPECT_EQ(unfoldable, 0u);
}

TEST(Utf8Test, DecodesOnlyWellFormedCharacters) {
  struct Case {
    std::string bytes;
    std::vector<std::optional<char32_t>> decoded;
  };
  const Case cases[] = {
      {"aé", {U'a', U'é'}},
      {"\xe2\x80\x99", {U'’'}},
      {"\xf0\x9f\x98\x80", {0x1F600}},
      {"\x80"
       "a",
       {std::nullopt, U'a'}},                      // a stray continuation byte
      {"\xc3", {std::nullopt}},                    // cut short
      {"\xc0\xaf", {std::nullopt, std::nullopt}},  // overlong
      {"\xe0\x80\xaf", {std::nullopt, std::nullopt, std::nullopt}},
      {"\xed\xa0\x80", {std::nullopt, std::nullopt, std::nullopt}},  // a surrogate
      {"\xf4\x90\x80\x80", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"\xe2\x80"
       "a",
       {std::nullopt, std::nullopt, U'a'}},
  };
  for (const Case& c : cases) {
    std::vector<std::optional<char32_t>> decoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) decoded.push_back(decodeUtf8(c.bytes, pos));
    EXPECT_EQ(decoded, c.decoded) << c.bytes;
  }
}

TEST(Utf8Test, EveryByteBecomesTheUtf8OfItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    std::size_t pos = 0;
    EXPECT_EQ(decodeUtf8(utf8, pos), cp437ToUnicode(static_cast<std::uint8_t>(byte)))
        << "byte " << byte;
    EXPECT_EQ(pos, utf8.size());
  }
  EXPECT_EQ(cp437ToUtf8("\x1b[2J\x82"), "←[2Jé") << "an escape byte acts on no terminal";
}

}  // namespace
}  // namespace folian::text
