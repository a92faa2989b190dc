/*
 * Rebuilds each printed page as a grid of lines and passes it on in one put. put() splits its
 * input into control bytes, which move row_ and col_, and printable runs, which place() writes
 * there; a form feed ends the page. Position and escape_ outlast a call, so input may be split
 * anywhere. finish() belongs after the last put(), or an unended page stays unwritten.
 */
#include "devices/text_pages.h"

#include <array>
#include <cstdint>

#include "text/cp437.h"

namespace folian::devices {

namespace {

constexpr char kEscape = '\x1b';

bool isControl(char byte) {
  // Without the cast, bytes from 80h up would be negative where char is signed and count as
  // controls.
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7f;
}

// Three bytes at most, so `code` must be below 10000h: 2550h gives E2 95 90.
std::string utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// The UTF-8 of each byte's character, made once.
const std::array<std::string, 256>& utf8Of() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> made;
    for (int byte = 0; byte < 256; ++byte) {
      made[static_cast<std::size_t>(byte)] =
          utf8(text::cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    }
    return made;
  }();
  return table;
}

}  // namespace

void TextPages::put(std::string_view bytes) {
  while (!bytes.empty()) {
    // Tested before the run scan, or the command letter would be printed.
    if (escape_) {
      escape_ = false;
      bytes.remove_prefix(1);
      continue;
    }
    std::size_t run = 0;
    while (run < bytes.size() && !isControl(bytes[run])) ++run;
    if (run > 0) {
      place(bytes.substr(0, run));
      bytes.remove_prefix(run);
      continue;
    }
    switch (bytes.front()) {
      case kEscape:
        escape_ = true;
        break;
      case '\r':
        col_ = 0;
        break;
      case '\n':
        // The column stays; only CR or a page end resets it.
        ++row_;
        break;
      case '\f':
        endPage();
        break;
      default:
        break;
    }
    bytes.remove_prefix(1);
  }
}

void TextPages::place(std::string_view text) {
  if (lines_.size() <= row_) lines_.resize(row_ + 1);
  std::string& line = lines_[row_];
  // Filling the gap keeps col_ within the line: "AB" with col_ 4 becomes "AB  " before text is
  // appended.
  if (line.size() < col_) line.resize(col_, ' ');
  for (const char byte : text) {
    if (col_ == line.size()) {
      line += byte;
    } else if (byte != ' ') {
      line[col_] = byte;
    }
    ++col_;
  }
}

void TextPages::endPage() {
  for (std::string& line : lines_) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
  // Written ahead of every page but the first, so none trails.
  std::string page = firstPage_ ? "" : "\f";
  const std::array<std::string, 256>& table = utf8Of();
  for (const std::string& line : lines_) {
    for (const char byte : line) page += table[static_cast<unsigned char>(byte)];
    page += '\n';
  }
  out_.put(page);
  firstPage_ = false;
  lines_.clear();
  row_ = 0;
  col_ = 0;
}

void TextPages::finish() {
  for (const std::string& line : lines_) {
    if (line.find_first_not_of(' ') != std::string::npos) {
      endPage();
      return;
    }
  }
}

}  // namespace folian::devices
