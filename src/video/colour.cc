/*
 * Turns a colour setting's text into attribute bytes. The setting is cut at commas, each pair at
 * its slash, and each side is read letter by letter into a three-bit colour plus flags. A failure
 * at any letter discards its whole pair, so the caller's byte for that pair stays untouched while
 * the other pair can still change.
 */
#include "video/colour.h"

#include <cctype>
#include <optional>

namespace folian::video {
namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

struct ColourName {
  std::uint8_t value = 0;
  bool bright = false;
  bool blink = false;
};

// One colour of a pair: letters n, b, g, r, w (combined, so "bg", "gb", "rb" and "gr" all work),
// with "+" for high intensity and "*" for blinking. Empty or unknown letters do not read.
std::optional<ColourName> readColourName(std::string_view text) {
  text = trimBlanks(text);
  if (text.empty()) return std::nullopt;
  ColourName name;
  bool black = false;
  for (char raw : text) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    switch (std::tolower(static_cast<unsigned char>(raw))) {
      case 'n':
        black = true;
        break;
      case 'b':
        name.value |= 0x01;
        break;
      case 'g':
        name.value |= 0x02;
        break;
      case 'r':
        name.value |= 0x04;
        break;
      case 'w':
        name.value |= 0x07;
        break;
      case '+':
        name.bright = true;
        break;
      case '*':
        name.blink = true;
        break;
      default:
        return std::nullopt;
    }
  }
  // Black has no bits of its own, so it needs a flag to reject mixes such as "nb"; "n+" still
  // reads.
  if (black && name.value != 0) return std::nullopt;
  return name;
}

// "fg/bg" as an attribute byte; "fg" alone is on black.
std::optional<std::uint8_t> readPair(std::string_view pair) {
  const std::size_t slash = pair.find('/');
  // Without a slash, find gives npos and substr takes the whole pair.
  const auto foreground = readColourName(pair.substr(0, slash));
  if (!foreground) return std::nullopt;
  ColourName background;
  if (slash != std::string_view::npos) {
    const auto read = readColourName(pair.substr(slash + 1));
    if (!read) return std::nullopt;
    background = *read;
  }
  // "gr+/b" gives 0x06 | 0x10, then 0x08 for the plus: 0x1E.
  std::uint8_t attr = static_cast<std::uint8_t>(foreground->value | (background.value << 4));
  if (foreground->bright) attr |= 0x08;
  // Blinking on either side sets the one shared bit.
  if (foreground->blink || background.blink) attr |= 0x80;
  return attr;
}

}  // namespace

Colour applyColourSetting(Colour previous, std::string_view setting) {
  const std::size_t comma = setting.find(',');
  const std::string_view standard = setting.substr(0, comma);
  if (!trimBlanks(standard).empty()) {
    if (const auto attr = readPair(standard)) previous.standard = *attr;
  }
  if (comma != std::string_view::npos) {
    // Text after a second comma is ignored; without one, the oversized count is clipped by substr.
    const std::string_view enhanced =
        setting.substr(comma + 1, setting.find(',', comma + 1) - comma - 1);
    if (!trimBlanks(enhanced).empty()) {
      if (const auto attr = readPair(enhanced)) previous.enhanced = *attr;
    }
  }
  return previous;
}

}  // namespace folian::video
