#include "print/listing.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "catalog/catalog.h"
#include "devices/printer_job.h"
#include "text/control_bytes.h"
#include "ui/failure_box.h"
#include "ui/screen_parts.h"
#include "video/clock.h"
#include "video/key_codes.h"

namespace folian::print {

namespace {

// Printer commands of the ESC/P set: emphasized print on and off.
constexpr std::string_view BOLD_ON =
    "\x1b"
    "E";
constexpr std::string_view BOLD_OFF =
    "\x1b"
    "F";

// The notice field of the header's second row: 36 characters.
constexpr std::string_view kListingNotice = "A catalog for books and documents   ";
static_assert(kListingNotice.size() == 36);

constexpr int kFirstBlockRow = 5;
constexpr int kBlockRows = 7;      // six field rows and a blank one
constexpr int kLastBlockRow = 50;  // a block below this row is the eighth of its page
constexpr int kLabelColumn = 0;    // COL: the printer column of the block's labels
constexpr int kValueColumn = 16;   // the values stand 16 columns right of the labels

struct BlockRow {
  std::string_view label;  // 12 characters
  std::string_view field;
};
constexpr BlockRow kBlock[] = {
    {"      Title:", catalog::kTitle}, {"     Author:", catalog::kAuthor},
    {"       Type:", catalog::kType},  {"Description:", catalog::kDesc},
    {"   Location:", catalog::kLoc},   {"   Comments:", catalog::kCom},
};

// Text echoed at the output position that the listing clears from the screen at once (its
// control codes, a carriage return): it goes to the printer and moves the output position, and
// the screen is not drawn, since no frame would show it.
void echoUnseen(ui::Session& session, devices::Printer& printer, std::string_view text) {
  printer.write(text);
  session.console.passOutput(text.size());
}

// `made` as it stands when it was made from `from` for texts as wide as `texts`, else made
// again by make().
template <typename Make>
devices::PrintTemplate& madeFor(std::unique_ptr<devices::PrintTemplate>& made,
                                devices::Printer::Head from,
                                std::span<const std::string_view> texts, Make make) {
  if (!made || !made->madeFor(from, texts)) made = make(from);
  return *made;
}

// A number right-aligned in `width` columns, as the console writes one (a wider one whole).
std::string rightAligned(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  return digits;
}

// Row 2: the listing's title, "-" in column 41 and the notice field in columns 43 to 78.
std::string titleRow(int PSEL) {
  std::string row = PSEL == 2 ? " FOLIAN SORTED BY TYPE" : " FOLIAN SORTED BY TITLE";
  row.resize(41, ' ');
  row += "- ";
  row += kListingNotice;
  row += ' ';
  return row;
}

// The page header: BOLD_ON at the output position, then the five header rows, row 2 and 3 by
// PSEL. Made into the printer's bytes once for the listing's date and head, with the page
// number in its place.
class PageHeader {
 public:
  PageHeader(int PSEL, std::string DBNAM) : PSEL_(PSEL), DBNAM_(std::move(DBNAM)) {}

  void print(ui::Session& session, devices::Printer& printer, int PPAG) {
    const video::LocalTime now = session.console.now();
    std::array<std::string, 3> date = {video::monthName(now), rightAligned(now.date.day, 3),
                                       rightAligned(now.date.year, 5)};
    if (date != date_) {
      date_ = std::move(date);
      made_.reset();
    }
    const std::string number = rightAligned(PPAG, 10);
    const std::array<std::string_view, 1> texts = {number};
    devices::PrintTemplate& header =
        madeFor(made_, printer.head(), texts,
                [&](devices::Printer::Head from) { return make(from, number.size()); });
    header.fill(texts);
    header.send(printer);
    session.console.passOutput(BOLD_ON.size());
  }

 private:
  std::unique_ptr<devices::PrintTemplate> make(devices::Printer::Head from,
                                               std::size_t numberWidth) const {
    const std::string stars(80, '*');
    auto header = std::make_unique<devices::PrintTemplate>(from);
    header->write(BOLD_ON);
    header->writeAt(0, 1, date_[0]);
    header->writeAt(0, 10, date_[1]);
    header->writeAt(0, 13, date_[2]);
    header->placeAt(0, 70, numberWidth);
    // Left of where the number ended: the head goes back and across, over the number's blanks.
    header->writeAt(0, 72, "Page");
    header->writeAt(1, 0, stars);
    header->writeAt(2, 0, titleRow(PSEL_));
    if (PSEL_ == 2) {
      header->writeAt(3, 0, " All Types recorded in your");
      header->writeAt(3, 28, DBNAM_);
      header->writeAt(3, 37, "database");
    } else {
      header->writeAt(3, 0, " All Titles recorded in your");
      header->writeAt(3, 29, DBNAM_);
      header->writeAt(3, 38, "database");
    }
    header->writeAt(4, 0, stars);
    return header;
  }

  const int PSEL_;
  const std::string DBNAM_;
  std::array<std::string, 3> date_;  // the month name, the day and the year as printed
  std::unique_ptr<devices::PrintTemplate> made_;
};

using BlockValues = std::array<std::string_view, std::size(kBlock)>;

constexpr std::size_t kBlocksPerPage = (kLastBlockRow - kFirstBlockRow) / kBlockRows + 2;

// The record blocks of a page: BOLD_OFF, then each row's label and a place for its value. One
// template for each place of a block on the page.
class PageBlocks {
 public:
  devices::PrintTemplate& at(int ROW, devices::Printer::Head from, const BlockValues& values) {
    return madeFor(blocks_.at(static_cast<std::size_t>((ROW - kFirstBlockRow) / kBlockRows)), from,
                   values, [&](devices::Printer::Head head) { return make(ROW, head, values); });
  }

 private:
  static std::unique_ptr<devices::PrintTemplate> make(int ROW, devices::Printer::Head from,
                                                      const BlockValues& values) {
    auto block = std::make_unique<devices::PrintTemplate>(from);
    block->write(BOLD_OFF);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int row = ROW + static_cast<int>(i);
      block->writeAt(row, kLabelColumn, kBlock[i].label);
      block->placeAt(row, kLabelColumn + kValueColumn, values[i].size());
    }
    return block;
  }

  std::array<std::unique_ptr<devices::PrintTemplate>, kBlocksPerPage> blocks_;
};

// BOLD_OFF and the current record's block at ROW: a value as it goes on paper, where a control
// byte stored in a field (another program may have put one there) is printed as a blank, so
// that it cannot act on the printer (a form feed, an escape sequence, a line feed) and the page
// keeps its layout; every other byte goes as stored. The screen's echo of BOLD_OFF is not drawn
// (echoUnseen). `fields` holds every value: when it holds no control byte (as nearly every
// record), no value is looked at on its own.
void printBlock(ui::Session& session, devices::Printer& printer, PageBlocks& blocks,
                std::string_view fields, const BlockValues& values, int ROW) {
  devices::PrintTemplate& block = blocks.at(ROW, printer.head(), values);
  block.fill(values);
  const bool anyControlByte = text::holdsControlByte(fields);
  for (std::size_t i = 0; i < values.size() && anyControlByte; ++i) {
    if (text::holdsControlByte(values[i])) {
      char* place = block.at(i);
      std::replace_if(place, place + values[i].size(), text::isControlByte, ' ');
    }
  }
  block.send(printer);
  session.console.passOutput(BOLD_OFF.size());
}

// Where the listing went when the printer command did not take it.
std::string keptSentence(const devices::JobOutcome& outcome) {
  if (!outcome.keepFailure.empty()) {
    return " The listing could not be kept in a file either: " + outcome.keepFailure;
  }
  return " The listing was kept in the file " + outcome.file.string() + ".";
}

void reportOutcome(ui::Session& session, const devices::JobOutcome& outcome) {
  using Kind = devices::JobOutcome::Kind;
  const std::string command = devices::commandLineOf(session.settings.printerCommand);
  const std::string_view hint = "Check the setting FOLIAN_PRINTER (the printer command).";
  switch (outcome.kind) {
    case Kind::kPrinted:
      return;
    case Kind::kWrittenToFile:
      ui::failureBox(session.console, session.video,
                     "No printer command is set: the listing was written to the file",
                     outcome.file.string(),
                     "Set FOLIAN_PRINTER to the command that prints it, for example "
                     "lp -d office -o raw (see the manual, F2 in the main menu).");
      return;
    case Kind::kCommandFailed: {
      std::string detail = "The printer command \"" + command + "\" ";
      detail += outcome.status < 0 ? std::string("could not be started.")
                                   : "ended with status " + std::to_string(outcome.status) + ".";
      if (!outcome.firstErrorLine.empty()) detail += " It said: " + outcome.firstErrorLine;
      detail += keptSentence(outcome);
      ui::failureBox(session.console, session.video, "The listing could not be printed:", detail,
                     hint);
      return;
    }
    case Kind::kGivenUp:
      ui::failureBox(session.console, session.video, "The listing could not be printed:",
                     "The printer command \"" + command + "\" did not end and was stopped." +
                         keptSentence(outcome),
                     hint);
      return;
  }
}

// While the printer command runs: a box that says so and how to give it up, and a key read of
// up to a second. Esc, or Ctrl-C, which the keyboard sends as the code PgDn has, gives it up.
devices::PrinterJob::WhileWaiting waitingForPrinter(ui::Session& session, bool& boxShown) {
  return [&session, &boxShown] {
    if (!boxShown) {
      ui::drawNoticeBox(
          session.console, "Waiting for the printer command to end:",
          "\"" + devices::commandLineOf(session.settings.printerCommand) + "\" has not ended yet.",
          "Esc or Ctrl-C stops it; the listing is then kept in the file "
          "FOLIAN.PRN.",
          "Press Esc To Stop Waiting");
      boxShown = true;
    }
    const int key = session.console.readKey();
    return key == video::key::kEsc || key == video::key::kPgDn;
  };
}

}  // namespace

std::filesystem::path catalogFolder(const data::Table& table) {
  std::filesystem::path folder = table.path().parent_path();
  if (folder.empty()) folder = ".";
  // The whole path, so that a message about a file there says where it is.
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(folder, error);
  return error ? folder : whole.lexically_normal();
}

void printListing(ui::Session& session, devices::Printer& printer) {
  video::Console& console = session.console;
  session.video.clearWindow(0, 0, 24, 79);
  // Shown blank at once: nothing else is shown until the listing has been handed over.
  console.present();
  session.table.goTop();
  int ROW = kFirstBlockRow;  // printer row of the current record block
  int PPAG = 1;              // page number
  devices::PrinterSelected selected(console, printer);
  const std::array<FieldSpan, std::size(kBlock)> spans = blockSpans(session.table, kBlock);
  PageHeader header(session.vars.PSEL, session.vars.DBNAM);
  PageBlocks blocks;
  header.print(session, printer, PPAG);
  const std::size_t recordLength = session.table.recordLength();
  session.table.walkRecords([&](const char* record) {
    const BlockValues values = valuesIn(spans, record);
    // The record's fields, its deletion flag left out.
    const std::string_view fields(record + 1, recordLength - 1);
    printBlock(session, printer, blocks, fields, values, ROW);
    if (ROW > kLastBlockRow) {
      console.newLine();
      echoUnseen(session, printer, "\r");
      ++PPAG;
      header.print(session, printer, PPAG);
      if (session.vars.PSEL == 2) echoUnseen(session, printer, BOLD_OFF);
      ROW = kFirstBlockRow;
    } else {
      ROW += kBlockRows;
    }
  });
  printer.eject();
}

void PRINTLOG(ui::Session& session) {
  std::optional<devices::JobOutcome> outcome;
  std::optional<devices::OutputError> failure;
  bool boxShown = false;
  try {
    devices::PrinterJob job(session.settings.printerCommand, session.settings.printerFormat,
                            catalogFolder(session.table) / "FOLIAN.PRN");
    devices::Printer printer(job.sink());
    printListing(session, printer);
    outcome = job.finish(waitingForPrinter(session, boxShown));
  } catch (const devices::OutputError& error) {
    failure = error;
  }
  if (boxShown) session.video.clearWindow(0, 0, 24, 79);
  ui::drawMainFrames(session.console);
  if (failure) {
    ui::failureBox(session.console, session.video,
                   "The listing could not be written:", failure->what(),
                   "Nothing was handed over for printing.");
  } else {
    reportOutcome(session, *outcome);
  }
}

}  // namespace folian::print
