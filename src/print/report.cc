#include "print/report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
using BlockValues = std::array<std::string_view, std::size(kBlock)>;

// The text block's two spacer lines, each a single blank.
constexpr std::string_view kSpacer = " ";
constexpr int kSpacerLines = 2;

BlockValues currentValues(const data::Table& table, const BlockFields& fields) {
  BlockValues values;
  for (std::size_t i = 0; i < fields.size(); ++i) values[i] = table.fieldView(fields[i]);
  return values;
}

// Writes a text block, each line started with a new line: the five fields at their full width
// (blank at end-of-file), then two lines of a single blank.
void writeTextBlock(video::Console& console, const BlockValues& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    console.newLine();
    console.write(kBlock[i].label);
    console.write(values[i]);
  }
  for (int i = 0; i < kSpacerLines; ++i) {
    console.newLine();
    console.write(kSpacer);
  }
}

// One record's text block as the export's file takes it, made once for values of the widths
// of the first: each line's line end and label, a place for its value, and the spacer lines;
// each record's values are then copied in.
class FileBlock {
 public:
  explicit FileBlock(const BlockValues& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      bytes_ += devices::TextFile::kLineEnd;
      bytes_ += kBlock[i].label;
      places_[i] = {bytes_.size(), values[i].size()};
      bytes_.append(values[i].size(), ' ');
    }
    for (int i = 0; i < kSpacerLines; ++i) {
      bytes_ += devices::TextFile::kLineEnd;
      bytes_ += kSpacer;
    }
  }

  bool fits(const BlockValues& values) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (places_[i].width != values[i].size()) return false;
    }
    return true;
  }
  // REQUIRES: fits(values).
  void fill(const BlockValues& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::memcpy(bytes_.data() + places_[i].at, values[i].data(), values[i].size());
    }
  }
  std::string_view bytes() const { return bytes_; }
  // The values last filled in.
  BlockValues values() const {
    BlockValues values;
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = std::string_view(bytes_).substr(places_[i].at, places_[i].width);
    }
    return values;
  }

 private:
  struct Place {
    std::size_t at = 0, width = 0;
  };
  std::string bytes_;
  std::array<Place, std::size(kBlock)> places_;
};

// The export's blocks on the screen, drawn only where a frame or the end shows them. The
// screen a user sees is what drawing every line would leave, at each frame (every 40 ms at
// most) and at the end; what the next frame hides is not drawn. Each block takes at least
// kLinesPerBlock rows and scrolls the screen as many rows once the output stands on the last
// row, so the last kShownBlocks blocks drawn from there cover the whole screen whatever stood
// on it: a block that is neither among those before a frame nor drawn before the output reached
// the last row is left undrawn. The last kShownBlocks blocks are kept in a ring to be drawn.
class ExportScreen {
 public:
  explicit ExportScreen(video::Console& console) : console_(console) {
    console_.showOwnFrames(true);
  }
  ~ExportScreen() { console_.showOwnFrames(false); }
  ExportScreen(const ExportScreen&) = delete;
  ExportScreen& operator=(const ExportScreen&) = delete;

  // The block for the next record's values, made for their widths.
  FileBlock& next(const BlockValues& values) {
    std::optional<FileBlock>& block = ring_[written_ % kShownBlocks];
    if (!block || !block->fits(values)) block.emplace(values);
    block->fill(values);
    return *block;
  }
  // After the block next() gave was written to the file: drawn while the screen has not
  // reached its last row; a frame shown when one is due.
  void written() {
    ++written_;
    ++undrawn_;
    if (undrawn_ == 1 && console_.outputRow() < video::kRows - 1) drawUndrawn();
    if (written_ % kBlocksPerClockLook == 0 && console_.frameDue()) {
      drawUndrawn();
      console_.present();
    }
  }
  // Draws what the screen shows after the last block written.
  void finish() { drawUndrawn(); }

 private:
  static constexpr int kLinesPerBlock = static_cast<int>(std::size(kBlock)) + kSpacerLines;
  static constexpr std::size_t kShownBlocks =
      static_cast<std::size_t>((video::kRows + kLinesPerBlock - 1) / kLinesPerBlock);
  // How many blocks pass between two looks at the clock (reading it costs more than a block).
  static constexpr std::uint64_t kBlocksPerClockLook = 8;

  void drawUndrawn() {
    const std::uint64_t drawn = std::min<std::uint64_t>(undrawn_, kShownBlocks);
    for (std::uint64_t block = written_ - drawn; block < written_; ++block) {
      writeTextBlock(console_, ring_[block % kShownBlocks]->values());
    }
    undrawn_ = 0;
  }

  video::Console& console_;
  std::array<std::optional<FileBlock>, kShownBlocks> ring_;
  std::uint64_t written_ = 0;  // blocks written to the file
  std::uint64_t undrawn_ = 0;  // of them, the last ones not drawn yet
};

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
    writeTextBlock(console, currentValues(table, fields));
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
    ExportScreen screen(console);
    const auto writeBlock = [&](const BlockValues& values) {
      file.write(screen.next(values).bytes());
      screen.written();
    };
    try {
      if (session.table.eof()) {
        // Nothing from here on: one block of blank values.
        writeBlock(currentValues(session.table, blockFields(session.table, kBlock)));
      } else {
        const std::array<FieldSpan, std::size(kBlock)> spans = blockSpans(session.table, kBlock);
        session.table.walkRecords([&](const char* record) { writeBlock(valuesIn(spans, record)); });
      }
    } catch (const devices::OutputError&) {
      screen.written();  // the lines of the block that failed stand on the screen
      screen.finish();
      throw;
    }
    screen.finish();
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
