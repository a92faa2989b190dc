#pragma once

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raw_dbf.h"

// The bytes of the printed listing (title order) and of the text export, formatted straight
// from the record bytes of the table file, for the limits and for the answers computed from the
// table alone. `Out` is anything with put(std::string_view).
namespace folian::bench {

// The date the benchmarks' screens run on (5 December 2026), as the listing's header gives it.
inline constexpr std::string_view kListingDate = "December   5 2026";

// Whether any byte of `value` is a control byte (below 20h, or 7Fh), sixteen at a time and
// without a branch until the end.
inline bool holdsControlByte(std::string_view value) {
  const auto isControl = [](unsigned char byte) { return byte < 0x20 || byte == 0x7f; };
  std::size_t i = 0;
  bool found = false;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f);
  __m128i any = _mm_setzero_si128();
  for (; i + 16 <= value.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + i));
    // A byte up to 1Fh is its own minimum with 1Fh.
    any = _mm_or_si128(any, _mm_cmpeq_epi8(_mm_min_epu8(bytes, below), bytes));
    any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, del));
  }
  found = _mm_movemask_epi8(any) != 0;
#endif
  for (; i < value.size(); ++i) found |= isControl(static_cast<unsigned char>(value[i]));
  return found;
}

// A record's block of lines from a template made once: the fixed bytes (labels, line ends)
// with a place for each value, into which the values of a record are copied whole.
class BlockTemplate {
 public:
  // `lines[i]` goes before value i; `tail` after the last value.
  BlockTemplate(const RawDbfLayout& layout, std::span<const std::string_view> fields,
                std::span<const std::string_view> lines, std::string_view tail) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      bytes_ += lines[i];
      const RawField& field = layout.field(fields[i]);
      places_.push_back({bytes_.size(), 1 + field.offset, field.width});
      bytes_.append(field.width, ' ');
    }
    bytes_ += tail;
  }
  // The block of `record` (its bytes, deletion flag first), valid until the next call.
  std::string_view fill(const char* record) {
    for (const Place& place : places_) {
      std::memcpy(bytes_.data() + place.at, record + place.from, place.width);
    }
    return bytes_;
  }
  // Makes every control byte in the values of the block just filled a blank.
  void blankControlBytes() {
    for (const Place& place : places_) {
      char* value = bytes_.data() + place.at;
      std::replace_if(
          value, value + place.width,
          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    }
  }

 private:
  struct Place {
    std::size_t at, from, width;
  };
  std::string bytes_;
  std::vector<Place> places_;
};

// The listing in title order: pages of eight record blocks under an emphasized header, each
// value at its full width with control bytes printed as blanks.
template <typename Out>
class ListingWriter {
 public:
  // `date`: the month name, the day in 3 columns and the year in 5 ("December   5 2026").
  ListingWriter(const RawDbfLayout& layout, std::string_view date, Out& out)
      : out_(out),
        date_(date),
        first_(layout, kFields, kFirstLines, ""),
        next_(layout, kFields, kNextLines, ""),
        recordEnd_(layout.recordLength) {
    std::string title = " FOLIAN SORTED BY TITLE";
    title.resize(41, ' ');
    titleRows_ = "\r\n" + title + "- A catalog for books and documents    " +
                 "\r\n All Titles recorded in your Regular  database\r\n";
    header(true);
  }

  // The block of one record (its bytes, deletion flag first).
  void add(const char* record) {
    BlockTemplate& block = row_ == 5 ? first_ : next_;
    const std::string_view bytes = block.fill(record);
    if (holdsControlByte({record + 1, recordEnd_ - 1})) block.blankControlBytes();
    out_.put(bytes);
    if (row_ > 50) {
      out_.put("\r\n\r");
      ++page_;
      header(false);
      row_ = 5;
    } else {
      row_ += 7;
    }
  }

  void finish() { out_.put("\f\r"); }

 private:
  static constexpr std::array<std::string_view, 6> kFields = {"TITLE", "AUTHOR", "TYPE",
                                                              "DESC",  "LOC",    "COM"};
  // The labels, each on a new line but the first of a block, which follows the switch back to
  // normal print (ESC F) and one line end on a page's first block, two on the others.
  static constexpr std::array<std::string_view, 6> kFirstLines = {
      "\x1b"
      "F\r\n      Title:    ",
      "\r\n     Author:    ",
      "\r\n       Type:    ",
      "\r\nDescription:    ",
      "\r\n   Location:    ",
      "\r\n   Comments:    "};
  static constexpr std::array<std::string_view, 6> kNextLines = {
      "\x1b"
      "F\r\n\r\n      Title:    ",
      "\r\n     Author:    ",
      "\r\n       Type:    ",
      "\r\nDescription:    ",
      "\r\n   Location:    ",
      "\r\n   Comments:    "};

  void header(bool first) {
    std::string number = std::to_string(page_);
    number.insert(0, 10 - number.size(), ' ');
    out_.put(first ? "\x1b"
                     "E\r "
                   : "\x1b"
                     "E\f\r ");
    out_.put(date_);  // ends in column 17
    out_.put(kBlanks.substr(0, 52));
    out_.put(number);
    out_.put("\r");
    out_.put(kBlanks.substr(0, 72));
    out_.put("Page\r\n");
    out_.put(kStars);
    out_.put(titleRows_);
    out_.put(kStars);
  }

  static constexpr std::string_view kBlanks =
      "                                                                                ";
  static constexpr std::string_view kStars =
      "********************************************************************************";

  Out& out_;
  std::string date_;
  std::string titleRows_;  // rows 2 and 3 of the header, with the line ends around them
  BlockTemplate first_, next_;
  std::size_t recordEnd_;
  int page_ = 1;
  int row_ = 5;
};

// The text export: five lines a record (the author left out) and two lines of one blank, each
// line started with CR LF; the file closed with 1Ah.
template <typename Out>
class ExportWriter {
 public:
  ExportWriter(const RawDbfLayout& layout, Out& out)
      : out_(out), block_(layout, kFields, kLines, "\r\n \r\n ") {}

  void add(const char* record) { out_.put(block_.fill(record)); }
  void finish() { out_.put("\x1a"); }

 private:
  static constexpr std::array<std::string_view, 5> kFields = {"TITLE", "TYPE", "DESC", "LOC",
                                                              "COM"};
  static constexpr std::array<std::string_view, 5> kLines = {
      "\r\n   TITLE      : ", "\r\n   TYPE       : ", "\r\n   DESCRIPTION: ",
      "\r\n   LOCATION   : ", "\r\n   COMMENTS   : "};

  Out& out_;
  BlockTemplate block_;
};

}  // namespace folian::bench
