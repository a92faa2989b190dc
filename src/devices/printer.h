#pragma once

#include <string_view>

#include "devices/byte_sink.h"
#include "video/console.h"

namespace folian::devices {

// The printer device: a print head on a page of rows and columns, driven by the console's
// write-at-row-column while it is the selected device and by its output while printer echo is
// on. Every byte it sends goes to `out`:
//   - a write above the head's row first ejects the page;
//   - the head moves down with CR LF pairs (ending in column 0), back with a CR, and across
//     with blanks, then the text follows;
//   - echoed text is sent as it is and moves the head column on by its length, control codes
//     included (the printer acts on them, but the head model counts every byte);
//   - an echoed new line is a CR LF: the next row, column 0;
//   - eject sends FF CR and puts the head at row 0, column 0.
class Printer final : public video::EchoSink, public video::DeviceSink {
 public:
  explicit Printer(ByteSink& out) : out_(out) {}

  void writeAt(int row, int col, std::string_view text) override;
  void newLine() override;
  void write(std::string_view text) override;
  void eject();

  int row() const { return row_; }
  int col() const { return col_; }

 private:
  ByteSink& out_;
  int row_ = 0;
  int col_ = 0;
};

// Makes `printer` the console's printer echo and selected device for its lifetime, and puts
// the screen device and no printer echo back however the scope is left.
class PrinterSelected {
 public:
  PrinterSelected(video::Console& console, Printer& printer);
  ~PrinterSelected();
  PrinterSelected(const PrinterSelected&) = delete;
  PrinterSelected& operator=(const PrinterSelected&) = delete;

 private:
  video::Console& console_;
};

}  // namespace folian::devices
