#pragma once

// A small model of a dot-matrix printer for tests: it turns the bytes a listing sends into pages
// of text, as they would come out on paper. CR returns the head, LF feeds a line, FF ejects the
// sheet, ESC E and ESC F switch emphasized print on and off; every other byte is printed where
// the head stands and moves it one column on. A blank leaves the paper as it is, so a text
// printed over blanks (or blanks over a text) shows the text, and trailing blanks do not show.

#include <string>
#include <string_view>
#include <vector>

namespace folian::testing {

struct PrintedPage {
  std::vector<std::string> rows;        // each row as far as anything was printed on it
  std::vector<std::string> emphasized;  // per row: 'E' under each character printed emphasized
};

struct PrintOut {
  std::vector<PrintedPage> pages;     // the ejected sheets, then the one in the printer if used
  std::vector<std::string> problems;  // bytes the model does not know (other control codes)
};

inline PrintOut printBytes(std::string_view bytes) {
  PrintOut out;
  PrintedPage page;
  bool used = false;
  bool bold = false;
  std::size_t row = 0, col = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      ++row;
    } else if (ch == '\f') {
      out.pages.push_back(page);
      page = PrintedPage{};
      used = false;
      row = 0;
    } else if (ch == '\x1b' && i + 1 < bytes.size() &&
               (bytes[i + 1] == 'E' || bytes[i + 1] == 'F')) {
      bold = bytes[++i] == 'E';
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      out.problems.push_back("control byte " + std::to_string(static_cast<int>(ch)) +
                             " at offset " + std::to_string(i));
    } else if (ch == ' ') {
      ++col;  // no ink: the row is only as long as what is printed on it
    } else {
      if (page.rows.size() <= row) {
        page.rows.resize(row + 1);
        page.emphasized.resize(row + 1);
      }
      std::string& text = page.rows[row];
      std::string& marks = page.emphasized[row];
      if (text.size() <= col) {
        text.resize(col + 1, ' ');
        marks.resize(col + 1, ' ');
      }
      text[col] = ch;
      marks[col] = bold ? 'E' : ' ';
      used = true;
      ++col;
    }
  }
  if (used) out.pages.push_back(page);
  return out;
}

}  // namespace folian::testing
