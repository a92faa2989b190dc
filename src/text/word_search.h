#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace folian::text {

// Where one field stands in the bytes of a record.
struct FieldSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The test of a find: whether a record holds every word of it, each inside one of the record's
// fields (anywhere: also inside a longer word, "ALTWA" in "SALTWATER"; never across the end of a
// field), compared as matchFolding folds (fold.h) so case and accents do not count.
//
// Made for passes over whole tables: sixteen bytes at a time pick the few places where a word
// may begin (its first two bytes in either case, or a byte that folds to something else), and
// only there are the folded bytes compared.
class WordSearch {
 public:
  // Bytes after a record that matches() may read (and never uses): in a table these are the
  // next record's; the last record of readable memory goes through matchesAlone().
  static constexpr std::size_t kReadAhead = 32;

  // `words` as matchWords gives them: folded, none empty and none holding a blank. `fields`
  // lie inside records of `recordLength` bytes and do not overlap. With no word every record
  // matches.
  WordSearch(std::vector<std::string> words, const std::vector<FieldSpan>& fields,
             std::size_t recordLength);

  // Whether the record at `record` holds every word.
  // REQUIRES: kReadAhead readable bytes after the record's recordLength bytes.
  bool matches(const char* record) const;
  // The same for a record that may end where readable memory ends: it is copied first.
  bool matchesAlone(const char* record) const;

  std::size_t recordLength() const { return recordLength_; }

 private:
  // One word and what picks the places it may begin at: the bytes its first and second folded
  // bytes are as typed in either case.
  struct Word {
    std::string bytes;
    std::uint8_t first[2];
    std::uint8_t second[2];
  };

  bool holds(const char* record, const Word& word) const;
  // Whether `word` stands at `pos`, from byte `skip` of pos's folding on, inside the field
  // that ends at `end`.
  static bool standsAt(const char* record, std::size_t pos, std::size_t skip, std::size_t end,
                       const std::string& word);
  // The places of positions from..from+15 where `word` may begin, a bit each (bit 0: from).
  static std::uint32_t candidates(const char* at, const Word& word);

  std::vector<Word> words_;
  std::size_t recordLength_;
  std::size_t scanFrom_ = 0;  // the first byte of the first field
  std::size_t scanTo_ = 0;    // just after the last field
  // For each byte of a record: the end of the field that holds it; 0 outside every field.
  std::vector<std::uint16_t> fieldEnd_;
};

}  // namespace folian::text
