#include "print/report.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "devices/text_file.h"
#include "print/listing.h"
#include "ui/active_catalog.h"
#include "ui/failure_box.h"
#include "ui/screen_parts.h"
#include "video/field_editor.h"

namespace folian::print {

namespace {

// The print menu's option that runs the browse.
constexpr int kBrowse = 3;

struct BlockLine {
  std::string_view label;  // three blanks and 12 characters: the values start in column 16
  std::string_view field;
};
constexpr BlockLine kBlock[] = {
    {"   TITLE      : ", catalog::kTitle}, {"   TYPE       : ", catalog::kType},
    {"   DESCRIPTION: ", catalog::kDesc},  {"   LOCATION   : ", catalog::kLoc},
    {"   COMMENTS   : ", catalog::kCom},
};

using BlockFields = std::array<data::Table::FieldId, std::size(kBlock)>;

// Writes the text block of the current record, each line started with a new line: the five
// fields at their full width (blank at end-of-file), then two lines of a single blank.
void writeTextBlock(ui::Session& session, const BlockFields& fields) {
  video::Console& console = session.console;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    console.newLine();
    console.write(kBlock[i].label);
    console.write(session.table.fieldView(fields[i]));
  }
  console.newLine();
  console.write(" ");
  console.newLine();
  console.write(" ");
}

// "Do you want to continue [ ]" on the last row, with an editor entry between the brackets that
// shows `GO` and takes one character (upper-cased). Enter and Esc keep the answer shown.
std::string askToGoOn(video::Console& console, const std::string& GO) {
  console.setColour("bg/n,bg/n");
  console.say(24, 24, "Do you want to continue [ ]");
  std::vector<video::FieldEntry> entries(1);
  entries[0].row = 24;
  entries[0].col = 49;
  entries[0].width = 1;
  entries[0].picture = video::Picture::kUpper;
  entries[0].text = GO;
  video::editFields(console, entries);
  console.setColour("g/n");
  return entries[0].text;
}

void waitForAnyKey(video::Console& console) {
  console.newLine();
  console.write("Press any key to continue...");
  console.waitKey();
}

// The browse: from the first record of TYPEREC on, three blocks at a time. The answer GO keeps
// its value between questions, and its direction applies after every record: "B" goes two back
// and one on (one back in all) each time, anything but "N" one on.
void browseRecords(ui::Session& session) {
  video::Console& console = session.console;
  data::Table& table = session.table;
  if (session.vars.TYPEREC == "*") {
    table.goTop();
  } else {
    table.locate(catalog::kType, session.vars.TYPEREC);
  }
  console.setColour("g/n,g/n");
  std::string GO = "Y";  // the answer to the question: "N" stops, "B" browses backwards
  int W = 1;             // the record's place in its group of three
  session.video.clearWindow(0, 0, 24, 79);
  const BlockFields fields = blockFields(table, kBlock);
  for (;;) {
    writeTextBlock(session, fields);
    if (W == 3) {
      console.newLine();
      console.write(" ");
      console.newLine();
      console.write(" ");
      GO = askToGoOn(console, GO);
      if (GO == "N") return;
      W = 0;
    }
    if (GO == "B") table.skip(-2);
    table.skip(1);
    ++W;
    if (table.eof()) break;
  }
  waitForAnyKey(console);
  session.video.clearWindow(0, 0, 24, 79);
}

// The export: every record from the current one into the catalog's text file.
void exportRecords(ui::Session& session) {
  video::Console& console = session.console;
  const catalog::Catalog& catalog = ui::activeCatalog(session);
  const std::filesystem::path name = catalogFolder(session.table) / std::string(catalog.table);
  std::optional<devices::OutputError> failure;
  try {
    devices::TextFile file(name);
    {
      devices::FileEchoOn echo(console, file);
      const BlockFields fields = blockFields(session.table, kBlock);
      do {
        writeTextBlock(session, fields);
        session.table.skip();
      } while (!session.table.eof());
    }
    file.close();
  } catch (const devices::OutputError& error) {
    failure = error;
  }
  if (failure) {
    ui::failureBox(console, session.video, "The text file could not be written:", failure->what(),
                   "A file of that name written before is kept as it was.");
  } else {
    waitForAnyKey(console);
  }
  session.video.clearWindow(0, 0, 24, 79);
  ui::drawMainFrames(console);
}

}  // namespace

void REPORT(ui::Session& session) {
  session.video.clearWindow(0, 0, 24, 79);
  if (session.vars.PSEL == kBrowse) {
    browseRecords(session);
    return;
  }
  session.console.setColour("g/n,g/n");
  session.video.clearWindow(0, 0, 24, 79);
  exportRecords(session);
}

}  // namespace folian::print
