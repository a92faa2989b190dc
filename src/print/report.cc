#include "print/report.h"

#include <optional>
#include <string>
#include <string_view>

#include "data/catalog.h"
#include "print/listing.h"
#include "ui/failure_box.h"
#include "ui/screen_parts.h"
#include "video/text_file.h"

namespace folian::print {

namespace {

// The print menu's option that runs the browse.
constexpr int kBrowse = 3;

struct BlockLine {
  std::string_view label;  // three blanks and 12 characters: the values start in column 16
  std::string_view field;
};
constexpr BlockLine kBlock[] = {
    {"   TITLE      : ", data::kTitle}, {"   TYPE       : ", data::kType},
    {"   DESCRIPTION: ", data::kDesc},  {"   LOCATION   : ", data::kLoc},
    {"   COMMENTS   : ", data::kCom},
};

// Writes the text block of the current record, each line started with a new line: the five
// fields at their full width (blank at end-of-file), then two lines of a single blank.
class TextBlockWriter {
 public:
  explicit TextBlockWriter(ui::Session& session) : session_(session) {}

  void write() {
    video::Console& console = session_.console;
    for (const BlockLine& line : kBlock) {
      text_.assign(line.label);
      text_ += session_.table.field(line.field);
      console.newLine();
      console.write(text_);
    }
    console.newLine();
    console.write(" ");
    console.newLine();
    console.write(" ");
  }

 private:
  ui::Session& session_;
  std::string text_;  // one line, kept so its storage is reused
};

void waitForAnyKey(video::Console& console) {
  console.newLine();
  console.write("Press any key to continue...");
  console.waitKey();
}

// The export: every record from the current one into the catalog's text file.
void exportRecords(ui::Session& session) {
  video::Console& console = session.console;
  const data::Catalog& catalog = *data::findCatalog(session.vars.DBNAM);
  const std::filesystem::path name = catalogFolder(session.table) / std::string(catalog.table);
  TextBlockWriter block(session);
  std::optional<video::OutputError> failure;
  try {
    video::TextFile file(name);
    {
      video::FileEchoOn echo(console, file);
      do {
        block.write();
        session.table.skip();
      } while (!session.table.eof());
    }
    file.close();
  } catch (const video::OutputError& error) {
    failure = error;
  }
  if (failure) {
    ui::failureBox(console, session.video, "The text file could not be written:", failure->what(),
                   "The file as it was before is kept.");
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
    // TODO browse
    return;
  }
  session.console.setColour("g/n,g/n");
  session.video.clearWindow(0, 0, 24, 79);
  exportRecords(session);
}

}  // namespace folian::print
