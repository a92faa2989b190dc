#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/byte_sink.h"

namespace folian::devices {

// The pages of a listing as UTF-8 text for a spooler's text filter, made from the printer's
// own bytes (printer.h) as they come:
//   - each line as the paper shows it, whole: text written over a line already begun (a CR
//     and blanks to move across) takes its place in that line, a blank never wiping what is
//     printed; emphasized print (ESC E, ESC F) is left plain;
//   - each line ended by LF alone, without the blanks at its end; the blank lines at the end
//     of a page are left out;
//   - pages apart by one form feed, none after the last;
//   - each byte as its code page 437 character in UTF-8.
// Other control bytes, which the listing never sends, are dropped.
class TextPages final : public ByteSink {
 public:
  explicit TextPages(ByteSink& out) : out_(out) {}
  void put(std::string_view bytes) override;
  // Writes the page begun after the last form feed, when anything stands on it.
  void finish();

 private:
  void place(std::string_view text);
  void endPage();

  ByteSink& out_;
  std::vector<std::string> lines_;  // the page so far, in code page 437
  std::size_t row_ = 0;
  std::size_t col_ = 0;
  bool escape_ = false;  // the byte before was ESC: this one is its command
  bool firstPage_ = true;
};

}  // namespace folian::devices
