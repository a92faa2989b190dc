#pragma once

// Small waits and texts the end-to-end tests of the real program share.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"

namespace folian::e2e {

// Keys as xterm sends them.
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kHome = "\x1bOH";
inline constexpr const char* kDown = "\x1bOB";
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

// Waits until the title picker's arrow stands on a row that shows `title`.
inline ::testing::AssertionResult arrowOn(PtyTerminal& terminal, const std::string& title) {
  return terminal.waitFor(
      [&] {
        for (int row = 7; row <= 22; ++row) {
          const std::string text = terminal.rowText(row);
          if (text.find(title) != std::string::npos && text.find("►") != std::string::npos) {
            return true;
          }
        }
        return false;
      },
      "the arrow on \"" + title + "\"");
}

// From the type list of the Regular catalog back to the main menu.
inline void backToTheMainMenu(PtyTerminal& terminal) {
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  terminal.send(kEsc);
  ASSERT_TRUE(rowHas(terminal, 14, "Number of Records"));
}

// The text of the screen with its frames' sides taken out, each row's text trimmed and the rows
// joined by blanks: a box's message reads as one line wherever the box wrapped it.
inline std::string boxText(PtyTerminal& terminal) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    std::string line = terminal.rowText(row);
    for (std::size_t at; (at = line.find("║")) != std::string::npos;) line.replace(at, 3, " ");
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

// Waits until a box on the screen holds every one of `parts`.
inline ::testing::AssertionResult boxSays(PtyTerminal& terminal,
                                          const std::vector<std::string>& parts) {
  return terminal.waitFor(
      [&] {
        const std::string box = boxText(terminal);
        for (const std::string& part : parts) {
          if (box.find(part) == std::string::npos) return false;
        }
        return box.find("Press Any Key To Continue") != std::string::npos;
      },
      "a box saying \"" + (parts.empty() ? std::string() : parts.front()) + "\"...");
}

}  // namespace folian::e2e
