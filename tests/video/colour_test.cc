#include "video/colour.h"

#include <gtest/gtest.h>

namespace folian::video {
namespace {

struct ColourCase {
  Colour before;
  const char* setting;
  Colour after;
};

TEST(ColourSetting, PairsReplaceOrKeepTheirAttribute) {
  const Colour start{0x07, 0x70};
  const ColourCase cases[] = {
      {start, "gr+/n", {0x0E, 0x70}},       // yellow on black, enhanced kept
      {start, "bg/n,n/w", {0x03, 0x70}},    // both given
      {start, "bg/n,w+/b", {0x03, 0x1F}},   // bright white on blue as enhanced
      {start, ",w+/b", {0x07, 0x1F}},       // standard left out: kept
      {{0x0E, 0x1F}, "n/w", {0x70, 0x1F}},  // enhanced left out: kept
      {start, "n/n", {0x00, 0x70}},         // black on black
      {start, "w/n", {0x07, 0x70}},
      {start, "g/n", {0x02, 0x70}},
      {start, "w+/n", {0x0F, 0x70}},
      {start, "gr+/r", {0x4E, 0x70}},
      {start, "r/b", {0x14, 0x70}},
      {start, "rb/gr", {0x65, 0x70}},
      {start, "GR+/N", {0x0E, 0x70}},  // case does not matter
      {start, " gr / n , w / b ", {0x06, 0x17}},
      {start, "gb/n", {0x03, 0x70}},  // letters combine in either order
      {start, "w", {0x07, 0x70}},     // foreground alone is on black
      {start, "", {0x07, 0x70}},
      {start, "x/n", {0x07, 0x70}},        // unreadable pair kept
      {start, "gr/q,bg/n", {0x07, 0x03}},  // one unreadable pair does not spoil the other
      {start, "/n", {0x07, 0x70}},
      {start, "nb/n", {0x07, 0x70}},  // black mixed with a colour does not read
  };
  for (const ColourCase& c : cases) {
    const Colour got = applyColourSetting(c.before, c.setting);
    EXPECT_EQ(got.standard, c.after.standard) << "setting \"" << c.setting << "\"";
    EXPECT_EQ(got.enhanced, c.after.enhanced) << "setting \"" << c.setting << "\"";
  }
}

}  // namespace
}  // namespace folian::video
