#pragma once

// Small waits and texts the end-to-end tests of the real program share.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/pty_terminal.h"

namespace folian::e2e {

// Keys as xterm sends them.
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kHome = "\x1bOH";
inline constexpr const char* kEnd = "\x1bOF";
inline constexpr const char* kF2 = "\x1bOQ";
inline constexpr const char* kF4 = "\x1bOS";
inline constexpr const char* kF5 = "\x1b[15~";
inline constexpr const char* kCtrlEnd = "\x1b[1;5F";
inline constexpr const char* kCtrlZ = "\x1a";

// `value` right-aligned in `width` columns, as the screens write numbers.
inline std::string rightAligned(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Waits until row `row` shows `text` anywhere on it.
inline ::testing::AssertionResult rowHas(PtyTerminal& terminal, int row, const std::string& text) {
  return terminal.waitFor([&] { return terminal.rowText(row).find(text) != std::string::npos; },
                          "row " + std::to_string(row) + " to show \"" + text + "\"");
}

}  // namespace folian::e2e
