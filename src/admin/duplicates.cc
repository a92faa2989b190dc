#include "admin/duplicates.h"

#include "text/letter_case.h"

namespace folian::admin {

namespace {

// What each accented letter of code page 437 is without its accent, in upper case.
std::string_view letterWithoutAccent(unsigned char byte) {
  switch (byte) {
    case 0x80:
    case 0x87:  // Ç ç
      return "C";
    case 0x81:
    case 0x96:
    case 0x97:
    case 0x9A:
    case 0xA3:  // ü û ù Ü ú
      return "U";
    case 0x82:
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x90:  // é ê ë è É
      return "E";
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x8E:
    case 0x8F:
    case 0xA0:
    case 0xA6:
      return "A";  // â ä à å Ä Å á ª
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0xA1:  // ï î ì í
      return "I";
    case 0x91:
    case 0x92:  // æ Æ
      return "AE";
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x99:
    case 0xA2:
    case 0xA7:  // ô ö ò Ö ó º
      return "O";
    case 0x98:  // ÿ
      return "Y";
    case 0xA4:
    case 0xA5:  // ñ Ñ
      return "N";
    case 0xE1:  // ß
      return "SS";
    default:
      return {};
  }
}

}  // namespace

std::string matchingForm(std::string_view stored) {
  while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) {
    stored.remove_suffix(1);
  }
  std::string form;
  form.reserve(stored.size());
  for (const char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (const std::string_view letter = letterWithoutAccent(byte); !letter.empty()) {
      form += letter;
    } else {
      form += static_cast<char>(text::upperCp437(byte));
    }
  }
  return form;
}

std::string LikelyDuplicates::keyOf(std::string_view title, std::string_view author) {
  return matchingForm(title) + '\0' + matchingForm(author);
}

std::optional<std::uint64_t> LikelyDuplicates::find(const std::string& key) const {
  for (auto [at, end] = owners_.equal_range(std::hash<std::string>{}(key)); at != end; ++at) {
    if (formOf_(at->second) == key) return at->second;
  }
  return std::nullopt;
}

void LikelyDuplicates::add(const std::string& key, std::uint64_t owner) {
  owners_.emplace(std::hash<std::string>{}(key), owner);
}

}  // namespace folian::admin
