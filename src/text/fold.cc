#include "text/fold.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/cp437.h"
#include "text/utf8.h"

namespace folian::text {
namespace {

struct Folding {
  char32_t character;
  std::string_view bytes;
};

// The foldings of the characters code page 437 lacks, in the order of their code points. The
// page holds the rest of Latin-1's letters (Ä Å Æ Ç É Ñ Ö Ü ß à á â ä å æ ç è é ê ë ì í î ï ñ ò
// ó ô ö ù ú û ü ÿ) and its ¡ ¢ £ ¥ § ª « ¬ ° ± ² µ ¶ · º » ¼ ½ ¿ ÷.
constexpr Folding kFoldings[] = {
    {0x00A6, "|"},
    {0x00A9, "(C)"},
    {0x00AD, "-"},
    {0x00AE, "(R)"},
    {0x00B3, "3"},
    {0x00B4, "'"},
    {0x00B8, ","},
    {0x00B9, "1"},
    {0x00BE, "3/4"},
    {0x00C0, "A"},
    {0x00C1, "A"},
    {0x00C2, "A"},
    {0x00C3, "A"},
    {0x00C8, "E"},
    {0x00CA, "E"},
    {0x00CB, "E"},
    {0x00CC, "I"},
    {0x00CD, "I"},
    {0x00CE, "I"},
    {0x00CF, "I"},
    {0x00D0, "D"},
    {0x00D2, "O"},
    {0x00D3, "O"},
    {0x00D4, "O"},
    {0x00D5, "O"},
    {0x00D7, "x"},
    {0x00D8, "O"},
    {0x00D9, "U"},
    {0x00DA, "U"},
    {0x00DB, "U"},
    {0x00DD, "Y"},
    {0x00DE, "TH"},
    {0x00E3, "a"},
    {0x00F0, "d"},
    {0x00F5, "o"},
    {0x00F8, "o"},
    {0x00FD, "y"},
    {0x00FE, "th"},
    // Latin Extended-A: capital and small in turn.
    {0x0100, "A"},
    {0x0101, "a"},
    {0x0102, "A"},
    {0x0103, "a"},
    {0x0104, "A"},
    {0x0105, "a"},
    {0x0106, "C"},
    {0x0107, "c"},
    {0x0108, "C"},
    {0x0109, "c"},
    {0x010A, "C"},
    {0x010B, "c"},
    {0x010C, "C"},
    {0x010D, "c"},
    {0x010E, "D"},
    {0x010F, "d"},
    {0x0110, "D"},
    {0x0111, "d"},
    {0x0112, "E"},
    {0x0113, "e"},
    {0x0114, "E"},
    {0x0115, "e"},
    {0x0116, "E"},
    {0x0117, "e"},
    {0x0118, "E"},
    {0x0119, "e"},
    {0x011A, "E"},
    {0x011B, "e"},
    {0x011C, "G"},
    {0x011D, "g"},
    {0x011E, "G"},
    {0x011F, "g"},
    {0x0120, "G"},
    {0x0121, "g"},
    {0x0122, "G"},
    {0x0123, "g"},
    {0x0124, "H"},
    {0x0125, "h"},
    {0x0126, "H"},
    {0x0127, "h"},
    {0x0128, "I"},
    {0x0129, "i"},
    {0x012A, "I"},
    {0x012B, "i"},
    {0x012C, "I"},
    {0x012D, "i"},
    {0x012E, "I"},
    {0x012F, "i"},
    {0x0130, "I"},
    {0x0131, "i"},
    {0x0132, "IJ"},
    {0x0133, "ij"},
    {0x0134, "J"},
    {0x0135, "j"},
    {0x0136, "K"},
    {0x0137, "k"},
    {0x0138, "k"},
    {0x0139, "L"},
    {0x013A, "l"},
    {0x013B, "L"},
    {0x013C, "l"},
    {0x013D, "L"},
    {0x013E, "l"},
    {0x013F, "L"},
    {0x0140, "l"},
    {0x0141, "L"},
    {0x0142, "l"},
    {0x0143, "N"},
    {0x0144, "n"},
    {0x0145, "N"},
    {0x0146, "n"},
    {0x0147, "N"},
    {0x0148, "n"},
    {0x0149, "'n"},
    {0x014A, "N"},
    {0x014B, "n"},
    {0x014C, "O"},
    {0x014D, "o"},
    {0x014E, "O"},
    {0x014F, "o"},
    {0x0150, "O"},
    {0x0151, "o"},
    {0x0152, "OE"},
    {0x0153, "oe"},
    {0x0154, "R"},
    {0x0155, "r"},
    {0x0156, "R"},
    {0x0157, "r"},
    {0x0158, "R"},
    {0x0159, "r"},
    {0x015A, "S"},
    {0x015B, "s"},
    {0x015C, "S"},
    {0x015D, "s"},
    {0x015E, "S"},
    {0x015F, "s"},
    {0x0160, "S"},
    {0x0161, "s"},
    {0x0162, "T"},
    {0x0163, "t"},
    {0x0164, "T"},
    {0x0165, "t"},
    {0x0166, "T"},
    {0x0167, "t"},
    {0x0168, "U"},
    {0x0169, "u"},
    {0x016A, "U"},
    {0x016B, "u"},
    {0x016C, "U"},
    {0x016D, "u"},
    {0x016E, "U"},
    {0x016F, "u"},
    {0x0170, "U"},
    {0x0171, "u"},
    {0x0172, "U"},
    {0x0173, "u"},
    {0x0174, "W"},
    {0x0175, "w"},
    {0x0176, "Y"},
    {0x0177, "y"},
    {0x0178, "Y"},
    {0x0179, "Z"},
    {0x017A, "z"},
    {0x017B, "Z"},
    {0x017C, "z"},
    {0x017D, "Z"},
    {0x017E, "z"},
    {0x017F, "s"},
    // Romanian's comma below.
    {0x0218, "S"},
    {0x0219, "s"},
    {0x021A, "T"},
    {0x021B, "t"},
    {0x1E9E, "SS"},  // capital sharp s
    // Blanks, dashes, quotes and dots of typesetting.
    {0x2000, " "},
    {0x2001, " "},
    {0x2002, " "},
    {0x2003, " "},
    {0x2004, " "},
    {0x2005, " "},
    {0x2006, " "},
    {0x2007, " "},
    {0x2008, " "},
    {0x2009, " "},
    {0x200A, " "},
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2015, "-"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, "'"},
    {0x201B, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x201F, "\""},
    {0x2024, "."},
    {0x2025, ".."},
    {0x2026, "..."},
    {0x202F, " "},
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2039, "<"},
    {0x203A, ">"},
    {0x2044, "/"},
    {0x205F, " "},
    {0x2122, "TM"},
    {0x2212, "-"},
    {0x2215, "/"},
    {0x3000, " "},
    // Ligatures.
    {0xFB00, "ff"},
    {0xFB01, "fi"},
    {0xFB02, "fl"},
    {0xFB03, "ffi"},
    {0xFB04, "ffl"},
    {0xFB05, "st"},
    {0xFB06, "st"},
};
static_assert(std::is_sorted(std::begin(kFoldings), std::end(kFoldings),
                             [](const Folding& a, const Folding& b) {
                               return a.character < b.character;
                             }));

// Every byte, so that a byte can be handed out as a view of itself.
constexpr std::array<char, 256> kEveryByte = [] {
  std::array<char, 256> bytes{};
  for (int byte = 0; byte < 256; ++byte)
    bytes[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
  return bytes;
}();

std::string_view byteItself(std::uint8_t byte) {
  return {&kEveryByte[byte], 1};
}

// The match foldings of the bytes 80h-FFh that are not compared as themselves.
constexpr Folding kHighMatchFoldings[] = {
    {0x80, "C"},    {0x81, "U"}, {0x82, "E"}, {0x83, "A"}, {0x84, "A"}, {0x85, "A"},
    {0x86, "A"},    {0x87, "C"}, {0x88, "E"}, {0x89, "E"}, {0x8A, "E"}, {0x8B, "I"},
    {0x8C, "I"},    {0x8D, "I"}, {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"},
    {0x92, "AE"},   {0x93, "O"}, {0x94, "O"}, {0x95, "O"}, {0x96, "U"}, {0x97, "U"},
    {0x98, "Y"},    {0x99, "O"}, {0x9A, "U"}, {0xA0, "A"}, {0xA1, "I"}, {0xA2, "O"},
    {0xA3, "U"},    {0xA4, "N"}, {0xA5, "N"}, {0xA6, "A"}, {0xA7, "O"}, {0xE1, "SS"},
    {0xE5, "\xE4"},  // σ as Σ
    {0xED, "\xE8"},  // φ as Φ
    {0xFC, "N"},    {0xFD, "2"}, {0xFF, " "},
};
// One or two bytes, of which only the folding " " ends in a blank: so a text's folding ends in
// blanks just where the text ends in bytes folded as " ".
constexpr std::size_t kLongestMatchFolding = 2;
static_assert(std::ranges::all_of(kHighMatchFoldings, [](const Folding& folding) {
  return !folding.bytes.empty() && folding.bytes.size() <= kLongestMatchFolding &&
         (folding.bytes == " " || folding.bytes.back() != ' ');
}));

// matchFolding of every byte, made once.
const std::array<std::string_view, 256>& matchFoldings() {
  static const std::array<std::string_view, 256> table = [] {
    std::array<std::string_view, 256> made;
    for (int byte = 0; byte < 256; ++byte) {
      const auto value = static_cast<std::uint8_t>(byte);
      made[value] = value >= 'a' && value <= 'z'
                        ? byteItself(static_cast<std::uint8_t>(value - 0x20))
                        : byteItself(value);
    }
    made[0x00] = byteItself(' ');
    for (const Folding& folding : kHighMatchFoldings) {
      made[static_cast<std::uint8_t>(folding.character)] = folding.bytes;
    }
    return made;
  }();
  return table;
}

// The same table packed for folding many bytes: the bytes in place, padded, and their number.
struct PackedFolding {
  std::array<char, kLongestMatchFolding> bytes{};
  std::uint8_t size = 0;
  bool blank() const { return size == 1 && bytes[0] == ' '; }
};

const std::array<PackedFolding, 256>& packedMatchFoldings() {
  static const std::array<PackedFolding, 256> table = [] {
    std::array<PackedFolding, 256> made;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string_view folding = matchFoldings()[static_cast<std::size_t>(byte)];
      PackedFolding& packed = made[static_cast<std::size_t>(byte)];
      std::copy(folding.begin(), folding.end(), packed.bytes.begin());
      packed.size = static_cast<std::uint8_t>(folding.size());
    }
    return made;
  }();
  return table;
}

// The match folding of eight bytes of ASCII (00h-7Fh) at once, as the table gives it: a small
// letter as its capital, 00h as a blank, every other byte as itself. Each byte's sum below stays
// within its byte, so no carry reaches the next.
constexpr std::uint64_t kOneInEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kOneInEachByte * 0x80;

constexpr std::uint64_t foldedAscii(std::uint64_t word) {
  const std::uint64_t fromA = word + kOneInEachByte * (0x80 - 'a');      // high bit: at least 'a'
  const std::uint64_t pastZ = word + kOneInEachByte * (0x80 - 'z' - 1);  // high bit: past 'z'
  const std::uint64_t small = fromA & ~pastZ & kHighBits;
  const std::uint64_t nul = ~(word + kOneInEachByte * 0x7F) & kHighBits;  // high bit: 00h
  return word - (small >> 2) + (nul >> 2);                                // 80h >> 2 is 20h
}
static_assert(foldedAscii(0x007A615A41207B60) == 0x205A415A41207B60);

}  // namespace

std::string_view foldToCp437(char32_t character) {
  if (const std::optional<std::uint8_t> byte = unicodeToCp437(character)) return byteItself(*byte);
  const auto found = std::lower_bound(
      std::begin(kFoldings), std::end(kFoldings), character,
      [](const Folding& folding, char32_t wanted) { return folding.character < wanted; });
  if (found == std::end(kFoldings) || found->character != character) return {};
  return found->bytes;
}

std::string_view matchFolding(std::uint8_t byte) {
  return matchFoldings()[byte];
}

std::string foldForMatch(std::string_view cp437) {
  std::string folded;
  appendFoldForMatch(folded, cp437);
  return folded;
}

void appendFoldForMatch(std::string& out, std::string_view cp437) {
  const std::array<PackedFolding, 256>& foldings = packedMatchFoldings();
  // Room for the longest folding of each byte, then cut to what was written; every folding is
  // copied whole, its padding overwritten by the next.
  const std::size_t start = out.size();
  out.resize(start + kLongestMatchFolding * cp437.size());
  char* at = out.data() + start;
  std::size_t from = 0;
  while (from < cp437.size()) {
    // Eight bytes of ASCII at once, as most titles are.
    if (std::uint64_t word; cp437.size() - from >= sizeof word) {
      std::memcpy(&word, cp437.data() + from, sizeof word);
      if ((word & kHighBits) == 0) {
        word = foldedAscii(word);
        std::memcpy(at, &word, sizeof word);
        at += sizeof word;
        from += sizeof word;
        continue;
      }
    }
    const PackedFolding& folding = foldings[static_cast<std::uint8_t>(cp437[from++])];
    std::copy(folding.bytes.begin(), folding.bytes.end(), at);
    at += folding.size;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::size_t lengthBeforeMatchBlanks(std::string_view cp437) {
  const std::array<PackedFolding, 256>& foldings = packedMatchFoldings();
  std::size_t length = cp437.size();
  // The blanks that pad a stored field, eight at once.
  constexpr std::uint64_t kBlanks = kOneInEachByte * ' ';
  for (std::uint64_t word; length >= sizeof word; length -= sizeof word) {
    std::memcpy(&word, cp437.data() + length - sizeof word, sizeof word);
    if (word != kBlanks) break;
  }
  while (length > 0 && foldings[static_cast<std::uint8_t>(cp437[length - 1])].blank()) --length;
  return length;
}

std::vector<std::string> matchWords(std::string_view cp437) {
  const std::string folded = foldForMatch(cp437);
  std::vector<std::string> words;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t begin = folded.find_first_not_of(' ', at);
    if (begin == std::string::npos) break;
    const std::size_t end = std::min(folded.find(' ', begin), folded.size());
    words.push_back(folded.substr(begin, end - begin));
    at = end;
  }
  return words;
}

std::optional<std::string> utf8ToCp437(std::string_view utf8, char32_t* unfoldable) {
  if (unfoldable != nullptr) *unfoldable = 0;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::optional<char32_t> character = decodeUtf8(utf8, pos);
    if (!character) return std::nullopt;
    const std::string_view bytes = foldToCp437(*character);
    if (bytes.empty()) {
      if (unfoldable != nullptr) *unfoldable = *character;
      return std::nullopt;
    }
    out += bytes;
  }
  return out;
}

}  // namespace folian::text
