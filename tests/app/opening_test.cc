// Opening a catalog: the counting notice, and the recount that starts a fresh main menu.

#include "app/opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/error.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

class OpeningTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 22, 9, 5, 33));
  }
  void expectShown(const std::vector<Span>& spans, std::string_view what) {
    folian::testing::expectSpans(console.screen(), spans, what);
  }
};

TEST_F(OpeningTest, RecountShowsNewRecordsStartsAfreshAndOneReturnLeaves) {
  addRecords("REGULAR", {"NOVEL"});
  session.vars.DBNAM = "Regular";
  backend.key(key::kRight);
  backend.check([&] {
    expectShown({{14, 26, "bg/n", "        1"}, {16, 39, "bg/n", "   1"}}, "the first count");
    addRecords("REGULAR", {"NOVEL", "TEXT"});
  });
  for (int i = 0; i < 3; ++i) backend.key(key::kF4);
  backend.check([&] {
    // A fresh main menu: Add is highlighted again, and the counting notice is gone.
    expectShown({{14, 26, "bg/n", "        3"},
                 {16, 39, "bg/n", "   2"},
                 {21, 39, "bg/n", "   1"},
                 {2, 6, "n/w", "   Add  "},
                 {2, 14, "bg/n", "  "},
                 {2, 16, "bg/n", " Change "},
                 {8, 30, "w/n", std::string(21, ' ')}},
                "after the recount");
  });
  backend.key(key::kF3);
  EXPECT_EQ(run([](ui::Session& s) { RECCOUNT(s); }), RunEnd::kReturned);
}

TEST_F(OpeningTest, TheCountingNoticeIsShownBeforeTheCounting) {
  session.vars.DBNAM = "Regular";
  std::filesystem::remove(dir.path() / "RTYPE.NTX");  // counting fails once the notice is up
  EXPECT_THROW(run([](ui::Session& s) { RECCOUNT(s); }), data::DataError);
  folian::testing::expectSpans(backend.lastScreen(), {{8, 30, "", "One Moment Please..."}},
                               "the counting notice");
}

}  // namespace
}  // namespace folian::app
