#include "print/listing.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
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

std::string stars() {
  return std::string(80, '*');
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

// Writes `BOLD_ON` at the output position, blanks the screen and prints the five header rows.
void printHeader(ui::Session& session, int PPAG) {
  video::Console& console = session.console;
  console.write(BOLD_ON);
  session.video.clearWindow(0, 0, 24, 79);
  const video::LocalTime now = console.now();
  const int PSEL = session.vars.PSEL;
  console.say(0, 1, video::monthName(now));
  console.sayNumber(0, 10, now.date.day, 3);
  console.sayNumber(0, 13, now.date.year, 5);
  console.sayNumber(0, 70, PPAG, 10);
  // Left of where the number ended: the head goes back and across, over the number's blanks.
  console.say(0, 72, "Page");
  console.say(1, 0, stars());
  console.say(2, 0, titleRow(PSEL));
  if (PSEL == 2) {
    console.say(3, 0, " All Types recorded in your");
    console.say(3, 28, session.vars.DBNAM);
    console.say(3, 37, "database");
  } else {
    console.say(3, 0, " All Titles recorded in your");
    console.say(3, 29, session.vars.DBNAM);
    console.say(3, 38, "database");
  }
  console.say(4, 0, stars());
}

// A value as it goes on paper: a control byte stored in a field (another program may have put
// one there) is printed as a blank, so that it cannot act on the printer (a form feed, an escape
// sequence, a line feed) and the page keeps its layout; every other byte goes as stored. The
// value itself when it holds no control byte, else the cleaned copy made in `buffer`.
std::string_view forPaper(std::string_view value, std::string& buffer) {
  if (!text::holdsControlByte(value)) return value;
  buffer.assign(value);
  std::replace_if(buffer.begin(), buffer.end(), text::isControlByte, ' ');
  return buffer;
}

using BlockFields = std::array<data::Table::FieldId, std::size(kBlock)>;

void printBlock(ui::Session& session, const BlockFields& fields, int ROW, int COL) {
  std::string buffer;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int row = ROW + static_cast<int>(i);
    session.console.say(row, COL, kBlock[i].label);
    session.console.say(row, COL + kValueColumn,
                        forPaper(session.table.fieldView(fields[i]), buffer));
  }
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
  const int COL = 0;         // printer column of the block's labels
  int PPAG = 1;              // page number
  devices::PrinterSelected selected(console, printer);
  const BlockFields fields = blockFields(session.table, kBlock);
  printHeader(session, PPAG);
  while (!session.table.eof()) {
    console.write(BOLD_OFF);
    session.video.clearWindow(0, 0, 24, 79);
    printBlock(session, fields, ROW, COL);
    if (ROW > kLastBlockRow) {
      console.newLine();
      console.write("\r");
      session.video.clearWindow(0, 0, 24, 79);
      ++PPAG;
      printHeader(session, PPAG);
      if (session.vars.PSEL == 2) {
        console.write(BOLD_OFF);
        session.video.clearWindow(0, 0, 24, 79);
      }
      ROW = kFirstBlockRow;
    } else {
      ROW += kBlockRows;
    }
    session.table.skip();
  }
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
