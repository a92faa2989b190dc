// Opening a catalog: the counting notice, and the recount that starts a fresh main menu.

#include "app/opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/error.h"
#include "screen_test_support.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

using folian::testing::RunEnd;
namespace key = video::key;

constexpr std::uint8_t kBar = 0x70;

class OpeningTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 22, 9, 5, 33));
  }
  std::string text(int row, int col, int length) {
    return folian::testing::text(console, row, col, length);
  }
};

TEST_F(OpeningTest, RecountShowsNewRecordsStartsAfreshAndOneReturnLeaves) {
  addRecords("REGULAR", {"NOVEL"});
  session.vars.DBNAM = "Regular";
  backend.key(key::kRight);
  backend.check([&] {
    EXPECT_EQ(text(14, 26, 9), "        1");
    EXPECT_EQ(text(16, 39, 4), "   1");
    addRecords("REGULAR", {"NOVEL", "TEXT"});
  });
  for (int i = 0; i < 3; ++i) backend.key(key::kF4);
  backend.check([&] {
    EXPECT_EQ(text(14, 26, 9), "        3");
    EXPECT_EQ(text(16, 39, 4), "   2");
    EXPECT_EQ(text(21, 39, 4), "   1");
    // A fresh main menu: Add is highlighted again, and the counting notice is gone.
    EXPECT_TRUE(folian::testing::columnsNotIn(console, 2, 6, 8, kBar).empty());
    EXPECT_NE(folian::testing::attrAt(console, 2, 16), kBar);
    EXPECT_EQ(text(8, 30, 21), std::string(21, ' '));
  });
  backend.key(key::kF3);
  EXPECT_EQ(run([](ui::Session& s) { RECCOUNT(s); }), RunEnd::kReturned);
}

TEST_F(OpeningTest, TheCountingNoticeIsShownBeforeTheCounting) {
  session.vars.DBNAM = "Regular";
  std::filesystem::remove(dir.path() / "RTYPE.NTX");  // counting fails once the notice is up
  EXPECT_THROW(run([](ui::Session& s) { RECCOUNT(s); }), data::DataError);
  EXPECT_EQ(backend.lastScreen().text(8, 30, 20), "One Moment Please...");
}

}  // namespace
}  // namespace folian::app
