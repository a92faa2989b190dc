#pragma once

// Running a screen routine on the scripted backend until its key script runs out, with a
// console, the video service and a table on a fresh temporary folder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "support/screen_pieces.h"
#include "support/temp_dir.h"
#include "ui/session.h"
#include "video/bios.h"
#include "video/clock.h"
#include "video/console.h"
#include "video/scripted_backend.h"

namespace folian::testing {

// A local time on a date; the weekday is worked out from the date.
inline video::LocalTime localTime(int year, int month, int day, int hour, int minute, int second) {
  video::LocalTime time;
  time.date = {year, month, day};
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.weekday = video::weekdayOf(time.date);
  return time;
}

// How a screen routine run under a script came to an end.
enum class RunEnd {
  kReturned,         // the routine returned
  kScriptExhausted,  // it asked for a key after the last step
  kProgramEnd,       // it ended the program (ui::ProgramEnd)
};

inline const char* describe(RunEnd end) {
  switch (end) {
    case RunEnd::kReturned:
      return "returned";
    case RunEnd::kScriptExhausted:
      return "script exhausted";
    case RunEnd::kProgramEnd:
      return "program ended";
  }
  return "?";
}

// Runs `routine` until it returns, ends the program or runs out of keys. Any other exception
// passes through to fail the test.
inline RunEnd runScreen(const std::function<void()>& routine) {
  try {
    routine();
  } catch (const video::ScriptExhausted&) {
    return RunEnd::kScriptExhausted;
  } catch (const ui::ProgramEnd&) {
    return RunEnd::kProgramEnd;
  }
  return RunEnd::kReturned;
}

// Everything a screen routine needs, on the scripted backend: a console, the video service, a
// table on a fresh temporary folder (empty until createCatalogs() or a test puts files in
// dir.path()) and a session over them.
struct ScreenHarness {
  testing::TempDir dir;
  video::ScriptedBackend backend;
  video::Console console{backend};
  video::VideoService video{console};
  data::Table table{dir.path()};
  ui::Session session{console, video, table, {}, {}};

  // Creates the three tables and four indexes in dir: empty, or with the sample collection.
  void createCatalogs(bool sample = false) { admin::initCatalogs(dir.path(), sample); }

  // Adds records of the given types, titled "TITLE 1", "TITLE 2", ..., to a catalog table (REGULAR
  // or COMPUTER) through the engine, with both its indexes open.
  void addRecords(std::string_view tableName, const std::vector<std::string>& types) {
    const catalog::Catalog& catalog =
        *catalog::findCatalog(tableName == "REGULAR" ? "Regular" : "Computer");
    table.open(tableName, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
    int n = 0;
    for (const std::string& type : types) {
      const std::string title = "TITLE " + std::to_string(++n);
      table.appendRecord({{catalog::kTitle, title}, {catalog::kType, type}});
    }
    table.close();
  }

  // As the type list hands a Regular type over to the title picker: REGULAR open in the order
  // TYPEREC needs (its title index first for "*", else its type index), TYPEREC set, and the
  // list's screen (here: the frames) saved.
  void enterPickerFromTheTypeList(std::string_view TYPEREC) {
    const bool all = TYPEREC == "*";
    table.open("REGULAR", all ? std::vector<std::string>{"RTITLE", "RTYPE"}
                              : std::vector<std::string>{"RTYPE", "RTITLE"});
    session.vars.TYPEREC = std::string(TYPEREC);
    console.screen() = paint(video::Screen{}, mainFrames());
    console.saveScreen();
  }

  // Runs a screen routine of the session under the script.
  RunEnd run(const std::function<void(ui::Session&)>& routine) {
    return runScreen([&] { routine(session); });
  }
};

// The harness as a gtest fixture.
class ScreenTest : public ::testing::Test, protected ScreenHarness {};

}  // namespace folian::testing
