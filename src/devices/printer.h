#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // Where the head stands on the page.
  struct Head {
    int row = 0;
    int col = 0;
    bool operator==(const Head&) const = default;
  };

  // The head at row 0, column 0, or at `head`.
  explicit Printer(ByteSink& out) : out_(out) {}
  Printer(ByteSink& out, Head head) : out_(out), row_(head.row), col_(head.col) {}

  void writeAt(int row, int col, std::string_view text) override;
  void newLine() override;
  void write(std::string_view text) override;
  void eject();

  int row() const { return row_; }
  int col() const { return col_; }
  Head head() const { return {row_, col_}; }
  // Sends `bytes` as they are and puts the head at `after`: the bytes of writes made before by
  // a printer whose head stood where this one stands, and that left it at `after`
  // (PrintTemplate).
  void sendMade(std::string_view bytes, Head after);

 private:
  ByteSink& out_;
  int row_ = 0;
  int col_ = 0;
};

// Writes at rows and columns made into the printer's bytes once, by the head model from one
// head position, with places for texts of fixed widths that change from one use to the next (a
// record's values): each use copies its texts in and sends the whole at once. The head model's
// bytes depend only on where each text goes and how long it is, never on what it holds, so the
// bytes are those the same writes would send one by one.
class PrintTemplate {
 public:
  explicit PrintTemplate(Printer::Head from);
  PrintTemplate(const PrintTemplate&) = delete;
  PrintTemplate& operator=(const PrintTemplate&) = delete;

  // As Printer::write and Printer::writeAt, with a text that is the same at every use.
  void write(std::string_view text) { printer_.write(text); }
  void writeAt(int row, int col, std::string_view text) { printer_.writeAt(row, col, text); }
  // A place for a text of `width` bytes at row, col; places are numbered from 0 in this order.
  void placeAt(int row, int col, std::size_t width);

  // True when the template was made from `from`, with a place for each of `texts` as wide as
  // it, in their order.
  bool madeFor(Printer::Head from, std::span<const std::string_view> texts) const;
  // Copies each of `texts` into its place. REQUIRES: madeFor(from(), texts).
  void fill(std::span<const std::string_view> texts);
  // The bytes of place `place`: what fill() put there last (blanks at first).
  char* at(std::size_t place) { return made_.data() + places_[place].at; }
  // Sends the bytes to `printer`. REQUIRES: printer.head() == from().
  void send(Printer& printer) const { printer.sendMade(made_, printer_.head()); }

 private:
  struct Place {
    std::size_t at, width;
  };
  // The printer the template is made on writes into made_.
  class MadeBytes final : public ByteSink {
   public:
    explicit MadeBytes(std::string& bytes) : bytes_(bytes) {}
    void put(std::string_view bytes) override { bytes_.append(bytes); }

   private:
    std::string& bytes_;
  };

  Printer::Head from_;
  std::string made_;
  MadeBytes sink_{made_};
  Printer printer_;
  std::vector<Place> places_;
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
