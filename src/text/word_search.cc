#include "text/word_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/fold.h"

namespace folian::text {
namespace {

// Each byte's matchFolding as its length and bytes, for the comparisons of the inner loop.
struct ByteFoldings {
  std::array<std::uint8_t, 256> length{};
  std::array<std::array<char, 2>, 256> bytes{};
};

const ByteFoldings& byteFoldings() {
  static const ByteFoldings table = [] {
    ByteFoldings made;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string_view folded = matchFolding(static_cast<std::uint8_t>(byte));
      made.length[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(folded.size());
      std::copy(folded.begin(), folded.end(), made.bytes[static_cast<std::size_t>(byte)].begin());
    }
    return made;
  }();
  return table;
}

// The two bytes below 80h that fold to the folded byte `folded`: a capital letter's two cases,
// any other byte itself twice. Bytes from 80h fold to what they are not (É to E, ß to SS), so
// the scan treats each of them as a place a word may begin, and compares there.
void typedForms(std::uint8_t folded, std::uint8_t (&forms)[2]) {
  forms[0] = folded;
  forms[1] = folded >= 'A' && folded <= 'Z' ? static_cast<std::uint8_t>(folded | 0x20) : folded;
}

}  // namespace

WordSearch::WordSearch(std::vector<std::string> words, const std::vector<FieldSpan>& fields,
                       std::size_t recordLength)
    : recordLength_(recordLength), fieldEnd_(recordLength, 0) {
  // The longest word first: it is the least likely to stand in a record, which then fails soon.
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (std::string& bytes : words) {
    Word word;
    word.bytes = std::move(bytes);
    typedForms(static_cast<std::uint8_t>(word.bytes[0]), word.first);
    typedForms(static_cast<std::uint8_t>(word.bytes.size() > 1 ? word.bytes[1] : word.bytes[0]),
               word.second);
    words_.push_back(std::move(word));
  }
  scanFrom_ = recordLength;
  for (const FieldSpan& field : fields) {
    const std::size_t end = field.offset + field.length;
    for (std::size_t pos = field.offset; pos < end; ++pos) {
      fieldEnd_[pos] = static_cast<std::uint16_t>(end);
    }
    scanFrom_ = std::min(scanFrom_, field.offset);
    scanTo_ = std::max(scanTo_, end);
  }
}

bool WordSearch::matches(const char* record) const {
  for (const Word& word : words_) {
    if (!holds(record, word)) return false;
  }
  return true;
}

bool WordSearch::matchesAlone(const char* record) const {
  std::vector<char> copy(recordLength_ + kReadAhead, ' ');
  std::memcpy(copy.data(), record, recordLength_);
  return matches(copy.data());
}

bool WordSearch::holds(const char* record, const Word& word) const {
  const ByteFoldings& foldings = byteFoldings();
  for (std::size_t from = scanFrom_; from < scanTo_; from += 16) {
    std::uint32_t places = candidates(record + from, word);
    if (from + 16 > scanTo_) places &= (1u << (scanTo_ - from)) - 1;
    while (places != 0) {
      const std::size_t pos = from + static_cast<std::size_t>(__builtin_ctz(places));
      places &= places - 1;
      const std::size_t end = fieldEnd_[pos];
      if (end == 0) continue;
      const std::uint8_t length = foldings.length[static_cast<std::uint8_t>(record[pos])];
      for (std::size_t skip = 0; skip < length; ++skip) {
        if (standsAt(record, pos, skip, end, word.bytes)) return true;
      }
    }
  }
  return false;
}

bool WordSearch::standsAt(const char* record, std::size_t pos, std::size_t skip, std::size_t end,
                          const std::string& word) {
  const ByteFoldings& foldings = byteFoldings();
  std::size_t matched = 0;
  for (; pos < end; ++pos, skip = 0) {
    const auto byte = static_cast<std::uint8_t>(record[pos]);
    for (std::size_t i = skip; i < foldings.length[byte]; ++i) {
      if (foldings.bytes[byte][i] != word[matched]) return false;
      if (++matched == word.size()) return true;
    }
  }
  return false;
}

std::uint32_t WordSearch::candidates(const char* at, const Word& word) {
#if defined(__SSE2__)
  const auto load = [](const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto either = [](__m128i bytes, const std::uint8_t(&forms)[2]) {
    const __m128i a = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(forms[0])));
    const __m128i b = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(forms[1])));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(a, b)));
  };
  const __m128i here = load(at);
  const __m128i next = load(at + 1);
  const auto highHere = static_cast<std::uint32_t>(_mm_movemask_epi8(here));
  const auto highNext = static_cast<std::uint32_t>(_mm_movemask_epi8(next));
  const std::uint32_t firstFits = either(here, word.first) | highHere;
  if (word.bytes.size() == 1) return firstFits;
  // A byte from 80h may fold to both bytes at once (ß to SS): then the next byte need not fit.
  return firstFits & (either(next, word.second) | highNext | highHere);
#else
  std::uint32_t places = 0;
  for (int i = 0; i < 16; ++i) {
    const auto fits = [](char c, const std::uint8_t(&forms)[2]) {
      const auto byte = static_cast<std::uint8_t>(c);
      return byte >= 0x80 || byte == forms[0] || byte == forms[1];
    };
    const bool high = static_cast<std::uint8_t>(at[i]) >= 0x80;
    const bool first = fits(at[i], word.first);
    const bool second = word.bytes.size() == 1 || fits(at[i + 1], word.second) || high;
    if (first && second) places |= 1u << i;
  }
  return places;
#endif
}

}  // namespace folian::text
