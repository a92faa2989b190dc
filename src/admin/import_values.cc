/*
 * Turns UTF-8 text into the code page 437 bytes a record field holds, and looks such bytes up
 * among a catalog's types. Each character is stored directly, replaced by its folding or refused,
 * and the first problem ends the conversion. Blanks and width are dealt with only once the whole
 * value is converted. The type lookup relies on that trimming, since it compares lengths first.
 */
#include "admin/import_values.h"

#include <cstdint>

#include "text/cp437.h"
#include "text/fold.h"
#include "text/letter_case.h"
#include "text/stored_text.h"
#include "text/utf8.h"

namespace folian::admin {

namespace {

// Four digits up to U+FFFF and six above, zeros in front included: 0x1F600 starts at shift 20 and
// gives "U+01F600".
std::string hex(char32_t code_point) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (int shift = code_point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
    digits += kDigits[code_point >> shift & 15];
  }
  return "U+" + digits;
}

// How a character code page 437 lacks is named in a refusal.
std::string described(char32_t code_point) {
  switch (code_point) {
    case U'\t':
      return "a tab (U+0009)";
    case U'\n':
      return "a line break (U+000A)";
    case U'\r':
      return "a carriage return (U+000D)";
    default:
      break;
  }
  if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) {
    return "the control character " + hex(code_point);
  }
  std::string shown = "'";
  text::appendUtf8(code_point, shown);
  return shown + "' (" + hex(code_point) + ")";
}

}  // namespace

std::optional<ValueProblem> storedValue(std::string_view value, std::size_t width,
                                        const ValueRules& rules, std::string& out) {
  out.clear();
  for (std::size_t at = 0; at < value.size();) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(rules.keepCase ? byte : text::upperCp437(byte));
      ++at;
      continue;
    }
    const std::size_t start = at;
    // The decoder moves `at` past the character, so `start` keeps its position for the message,
    // counted there from 1.
    const std::optional<char32_t> code_point = text::decodeUtf8(value, at);
    if (!code_point) {
      return ValueProblem{"invalid UTF-8 (byte " + std::to_string(start + 1) + " of a value)",
                          true};
    }
    if (const std::optional<std::uint8_t> stored = text::unicodeToCp437(*code_point)) {
      out += static_cast<char>(rules.keepCase ? *stored : text::upperCp437(*stored));
      continue;
    }
    const std::string_view folding = text::foldToCp437(*code_point);
    if (folding.empty()) {
      return ValueProblem{described(*code_point) + " is not in code page 437, and has no folding",
                          false};
    }
    if (!rules.fold) {
      std::string shown;
      text::appendStoredUtf8(shown, folding);
      return ValueProblem{described(*code_point) +
                              " is not in code page 437 (--fold stores it as \"" + shown + "\")",
                          false};
    }
    // A folding may be several bytes long, so the width can only be checked on `out`, not on the
    // characters read.
    for (const char byte : folding) {
      out += static_cast<char>(rules.keepCase ? byte
                                              : text::upperCp437(static_cast<std::uint8_t>(byte)));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Blanks at the end are already gone, so "ABCDE  " fits a width of 5. A cut can bare new ones:
  // "THE CAT" cut to 4 leaves "THE ", trimmed again to "THE".
  if (out.size() > width) {
    if (!rules.cut) {
      return ValueProblem{std::to_string(out.size()) + " characters, and the field holds " +
                              std::to_string(width) + " (--cut keeps the first " +
                              std::to_string(width) + ")",
                          false};
    }
    out.resize(width);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return std::nullopt;
}

const catalog::RecordType* matchingType(const catalog::Catalog& catalog, std::string_view stored) {
  for (const catalog::RecordType& type : catalog.types) {
    if (type.value.size() != stored.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < stored.size() && equal; ++i) {
      // Only the stored byte is upper-cased, which lets a value kept as "Novel" match "NOVEL"; a
      // catalog value with lower-case letters would match nothing.
      equal = text::upperCp437(static_cast<std::uint8_t>(stored[i])) ==
              static_cast<std::uint8_t>(type.value[i]);
    }
    if (equal) return &type;
  }
  return nullptr;
}

std::string typeList(const catalog::Catalog& catalog) {
  std::string list;
  for (const catalog::RecordType& type : catalog.types) {
    list += (list.empty() ? "" : ", ") + std::string(type.value);
  }
  return list;
}

}  // namespace folian::admin
