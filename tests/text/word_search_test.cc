/*
 * Checks that a search over raw fixed-length records finds each typed word inside some single
 * field, regardless of case and accents. Typed text goes through matchWords(), the resulting words
 * build a WordSearch, and its answer for a record is compared with that of modelMatches(), which
 * folds whole fields and searches them plainly. Hand-written cases first confirm both against
 * known answers; random records then rely on the model alone.
 */
#include "text/word_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/fold.h"

namespace folian::text {
namespace {

// Records of a flag byte and three fields of 20, 7 and 40 bytes, with no gap between them.
const std::vector<FieldSpan> kFields = {{1, 20}, {21, 7}, {28, 40}};
// One flag byte plus 20 + 7 + 40 bytes of fields; it must change together with kFields.
constexpr std::size_t kLength = 68;

// Each replace() overwrites as many bytes as it inserts, so the record stays at 68 bytes as long
// as the texts fit their fields. A longer text would run into the next field or lengthen the
// record.
std::string record(std::string_view a, std::string_view b, std::string_view c) {
  std::string bytes(kLength, ' ');
  bytes.replace(1, a.size(), a);
  bytes.replace(21, b.size(), b);
  bytes.replace(28, c.size(), c);
  return bytes;
}

// What the search must answer: every word inside the folded text of one field.
bool modelMatches(const std::string& bytes, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    bool found = false;
    // Each field is folded by itself, so a word cannot match across a border: with RST ending the
    // first field and UVW starting the second, STU is not found. The words must come already
    // folded.
    for (const FieldSpan& field : kFields) {
      found = found || foldForMatch(bytes.substr(field.offset, field.length)).find(word) !=
                           std::string::npos;
    }
    if (!found) return false;
  }
  return true;
}

TEST(WordSearchTest, WordsStandInsideOneFieldEach) {
  struct Case {
    const char* what;
    std::string record;
    std::string typed;  // code page 437
    bool matches;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: the E
  // following \xe1 would otherwise become part of the escape. Byte E1h folds to SS, which is why
  // "se" matches from its second half.
  const Case cases[] = {
      {"inside a longer word", record("SALTWATER", "", ""), "altwa", true},
      {"in the last field", record("", "", "BY THE SEA"), "sea", true},
      {"at the end of a full field", record("ABCDEFGHIJKLMNOPQRST", "", ""), "rst", true},
      {"across the end of a field", record("ABCDEFGHIJKLMNOPQRST", "UVW", ""), "stu", false},
      {"every word, each in its own field", record("DUNE", "NOVEL", "HERBERT"), "herb dune", true},
      {"one word missing", record("DUNE", "NOVEL", "HERBERT"), "dune asimov", false},
      {"the flag byte is no field", std::string("X") + record("", "", "").substr(1), "x", false},
      {"accents",
       record("CR\x8a"
              "ME BR\x96L\x82"
              "E",
              "", ""),
       "creme brulee", true},
      {"accents typed", record("CREME", "", ""), "cr\x8ame", true},
      {"sharp s",
       record("STRA\xe1"
              "E",
              "", ""),
       "strasse", true},
      {"inside sharp s",
       record("STRA\xe1"
              "E",
              "", ""),
       "se", true},
      {"ss typed as sharp s", record("STRASSE", "", ""), "\xe1", true},
      {"ae", record("\x92SOP", "", ""), "aesop", true},
      {"ae from its second half", record("\x92SOP", "", ""), "esop", true},
      {"mixed case", record("tHe HoBBit", "", ""), "HOBBIT", true},
      {"a control byte",
       record("BELL\x07"
              "RING",
              "", ""),
       "\x07r", true},
      {"control bytes between words",
       record("BELL\x07"
              "RING",
              "", ""),
       "bell ring", true},
      {"00h shows blank", record(std::string("A\0B", 3), "", ""), "ab", false},
      {"a prefix of a longer word", record("TOLKIEN", "", ""), "tolkiens", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> words = matchWords(c.typed);
    const WordSearch search(words, kFields, kLength);
    // Only a pointer is passed, so the record must really hold the kLength bytes announced to the
    // constructor.
    EXPECT_EQ(search.matchesAlone(c.record.data()), c.matches) << c.what;
    // Holding the model to the same expected answers is what lets it serve as the judge of the
    // random records below.
    EXPECT_EQ(modelMatches(c.record, words), c.matches) << c.what << " (the model)";
  }
}

TEST(WordSearchTest, NoWordMatchesEveryRecord) {
  const WordSearch search({}, kFields, kLength);
  EXPECT_TRUE(search.matchesAlone(record("", "", "").data()));
}

// Random records of a few letters, some of them accented or expanding, against the model: every
// place a word may begin, in every case, at every distance from a field's end and a block's.
TEST(WordSearchTest, AgreesWithFoldingAndSearchingEachField) {
  // The fixed seed makes a failing round come back when the same build is run again.
  std::mt19937 random(20261225);
  const std::string alphabet = std::string("aAbBsS ") + "\x82\x90\xe1\x91\x92\x07";
  const auto pick = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 4000; ++round) {
    // The first two fields are filled to their last byte, so text runs on across their borders;
    // the third gets 0 to 40 bytes and is blank after that.
    const std::string bytes = record(pick(20), pick(7), pick(random() % 41));
    // The picked text may be all blanks, which gives no words; search and model must then both
    // accept the record.
    std::vector<std::string> words = matchWords(pick(1 + random() % 4));
    if (random() % 3 == 0) {
      const std::vector<std::string> more = matchWords(pick(1 + random() % 3));
      words.insert(words.end(), more.begin(), more.end());
    }
    const WordSearch search(words, kFields, kLength);
    // The first word is printed only if there is one, since words[0] on an empty vector is
    // undefined.
    ASSERT_EQ(search.matchesAlone(bytes.data()), modelMatches(bytes, words))
        << "record \"" << bytes << "\", first word \"" << (words.empty() ? "" : words[0]) << "\"";
  }
}

}  // namespace
}  // namespace folian::text
