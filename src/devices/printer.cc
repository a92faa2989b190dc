/*
 * Turns writes at a row and column into the bytes that bring the print head there, keeping row_
 * and col_ in step with what was sent. A PrintTemplate runs the same code once against a string;
 * later uses overwrite only the texts in its places and send the whole through sendMade().
 */
#include "devices/printer.h"

#include <cstring>

namespace folian::devices {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEject = "\f\r";
constexpr std::string_view kBlanks =
    "                                                                                ";
}  // namespace

void Printer::writeAt(int row, int col, std::string_view text) {
  // Ejecting resets row_ to 0, so the loop below then counts down from the top: from row 10 to row
  // 2 sends FF CR and two CR LF pairs.
  if (row < row_) eject();
  if (row > row_) {
    for (; row_ < row; ++row_) out_.put(kLineEnd);
    col_ = 0;
  }
  if (col < col_) {
    out_.put("\r");
    col_ = 0;
  }
  while (col_ < col) {
    // substr() gives at most the length of kBlanks, so a wider gap takes several rounds.
    const std::string_view blanks = kBlanks.substr(0, static_cast<std::size_t>(col - col_));
    out_.put(blanks);
    col_ += static_cast<int>(blanks.size());
  }
  write(text);
}

void Printer::newLine() {
  out_.put(kLineEnd);
  ++row_;
  col_ = 0;
}

void Printer::write(std::string_view text) {
  out_.put(text);
  col_ += static_cast<int>(text.size());
}

void Printer::eject() {
  out_.put(kEject);
  row_ = 0;
  col_ = 0;
}

void Printer::sendMade(std::string_view bytes, Head after) {
  out_.put(bytes);
  row_ = after.row;
  col_ = after.col;
}

PrintTemplate::PrintTemplate(Printer::Head from) : from_(from), printer_(sink_, from) {}

void PrintTemplate::placeAt(int row, int col, std::size_t width) {
  printer_.writeAt(row, col, std::string(width, ' '));
  // The blanks were appended last, after any movement bytes, so the place is measured back from
  // the end.
  places_.push_back({made_.size() - width, width});
}

bool PrintTemplate::madeFor(Printer::Head from, std::span<const std::string_view> texts) const {
  if (from != from_ || texts.size() != places_.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() != places_[i].width) return false;
  }
  return true;
}

void PrintTemplate::fill(std::span<const std::string_view> texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::memcpy(at(i), texts[i].data(), texts[i].size());
  }
}

PrinterSelected::PrinterSelected(video::Console& console, Printer& printer) : console_(console) {
  console_.setPrinterEcho(&printer);
  console_.selectDevice(&printer);
}

PrinterSelected::~PrinterSelected() {
  console_.selectDevice(nullptr);
  console_.setPrinterEcho(nullptr);
}

}  // namespace folian::devices
