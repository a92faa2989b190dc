#pragma once

#include <cstdint>
#include <optional>

namespace folian::video::key {

// The DOS key codes the screens act on; printable ASCII keys arrive as their character code.
inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kPgUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kIns = 22;
inline constexpr int kCtrlEnd = 23;
inline constexpr int kDown = 24;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = 28;
inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kF4 = -3;
inline constexpr int kF5 = -4;
inline constexpr int kF6 = -5;
inline constexpr int kF7 = -6;
inline constexpr int kF8 = -7;
inline constexpr int kF9 = -8;
inline constexpr int kF10 = -9;

// Every other typed character that code page 437 holds arrives as kCharacterBase plus its byte:
// a code no key has, so a typed "↑" (byte 18h) is never read as Down or "♦" (04h) as Right.
inline constexpr int kCharacterBase = 0x100;
// Typed bytes that are no character (a C1 control, bytes no UTF-8 decodes): no key, and nothing
// to store.
inline constexpr int kUnholdable = 0x200;
// A typed character that code page 437 lacks arrives as kForeignBase plus its code point: no key
// has such a code, and an entry can still store the character's folding (text::foldToCp437).
inline constexpr int kForeignBase = 0x1000000;

constexpr int foreignCharacter(char32_t character) {
  return kForeignBase + static_cast<int>(character);
}

// The character of a code of kForeignBase; nothing for every other code.
constexpr std::optional<char32_t> foreignOf(int code) {
  if (code < kForeignBase || code > kForeignBase + 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(code - kForeignBase);
}

constexpr int typedCharacter(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? byte : kCharacterBase + byte;
}

// The byte a key code types: printable ASCII, or a character of kCharacterBase. Nothing for the
// other keys, for kUnholdable and kForeignBase codes, and for byte 00h, which no text holds.
constexpr std::optional<std::uint8_t> typedByte(int code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<std::uint8_t>(code);
  if (code > kCharacterBase && code < kCharacterBase + 0x100) {
    return static_cast<std::uint8_t>(code - kCharacterBase);
  }
  return std::nullopt;
}

}  // namespace folian::video::key
