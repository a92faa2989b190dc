// Jumping by typing: which titles begin with a jump text, and where a jump lands in lists in
// entry order and in title order, the latter found by halving.
#include "catalog/title_jump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace folian::catalog {
namespace {

TEST(TitleJumpTest, ATitleBeginsWithTheJumpTextWithoutCaseAndAccents) {
  struct Case {
    std::string title;  // code page 437
    std::string jump;
    bool begins;
  };
  const Case cases[] = {
      {"SALTWATER", "salt", true},
      {"saltwater", "SALT", true},
      {"SALTWATER", "altw", false},  // only from the start
      {"\x90LAN", "el", true},       // É
      {"ELAN", "\x82l", true},       // é typed
      {"STRA\xe1"
       "E",
       "strass", true},
      {"\x92SOP", "a", true},  // Æ begins with A ...
      {"\x92SOP", "aes", true},
      {"AESOP", "\x91s", true},  // ... and AE with æ
      {"THE", "the ", true},     // the field holds blanks after the title
      {"THE", "the s", false},
      {"", " ", true},
      {"DUNE", "dunes", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(beginsWith(c.title, c.jump), c.begins) << c.title << " / " << c.jump;
  }
}

TitleList listOf(const std::vector<std::string>& titles) {
  TitleList list;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    list.add(titles[i], static_cast<std::uint32_t>(i + 1));
  }
  return list;
}

TEST(TitleJumpTest, AListKnowsWhetherItStandsInTitleOrder) {
  EXPECT_EQ(listOf({"ALPHA", "BETA", "beta", "\x82T\x82"}).order(), TitleList::Order::kBytes);
  EXPECT_EQ(listOf({"alpha", "BETA", "Beta", "GAMMA"}).order(), TitleList::Order::kUpperAscii);
  EXPECT_EQ(listOf({"BETA", "ALPHA"}).order(), TitleList::Order::kNone);
  // Compared blank-padded, as the index compares the fields: "AB" (AB and blanks) after "A\x01".
  EXPECT_EQ(listOf({"A\x01", "A", "AB"}).order(), TitleList::Order::kBytes);
  EXPECT_EQ(listOf({"A", "A\x01"}).order(), TitleList::Order::kNone);
  // Past the first eight bytes, where titles are compared eight at a time: the first place they
  // differ decides the byte order; one differing only in case leaves the upper-case order to a
  // later place.
  EXPECT_EQ(listOf({"THE LONG TITLE a", "THE LONG TITLE B"}).order(),
            TitleList::Order::kUpperAscii);
  EXPECT_EQ(listOf({"ABCDEFGHIJ b", "abcdefghij A"}).order(), TitleList::Order::kBytes);
  EXPECT_EQ(listOf({"abcdefghij b", "ABCDEFGHIJ A"}).order(), TitleList::Order::kNone);
  EXPECT_EQ(listOf({"THE LONG TITLE OF", "the long title of a"}).order(), TitleList::Order::kBytes);
  EXPECT_EQ(listOf({"ABCDEFGHIJ\x01", "ABCDEFGHIJ", "ABCDEFGHIJB"}).order(),
            TitleList::Order::kBytes);
  EXPECT_EQ(listOf({"ABCDEFGHIJ", "ABCDEFGHIJ\x01"}).order(), TitleList::Order::kNone);
}

TEST(TitleJumpTest, TheJumpSearchesFromTheStartAndWrapsRound) {
  const TitleList list = listOf({"SALT", "SAND", "TEA", "SEA", "sun"});
  const TitleView view(list);
  EXPECT_EQ(jumpTarget(view, "s", 0), 0u);
  EXPECT_EQ(jumpTarget(view, "s", 1), 1u);
  EXPECT_EQ(jumpTarget(view, "s", 2), 3u);
  EXPECT_EQ(jumpTarget(view, "s", 4), 4u);
  EXPECT_EQ(jumpTarget(view, "sa", 2), 0u) << "wrapped round";
  EXPECT_EQ(jumpTarget(view, "x", 0), std::nullopt);
  EXPECT_EQ(jumpTarget(view, "", 0), std::nullopt);
  // A view of some of the titles jumps among those only.
  const TitleView some(list, {2, 4});
  EXPECT_EQ(jumpTarget(some, "s", 0), 1u);
  EXPECT_EQ(jumpTarget(some, "sa", 0), std::nullopt);
}

// What a jump must find: the first title from `start` on, wrapping round, that begins so.
std::optional<std::size_t> modelTarget(const std::vector<std::string>& titles,
                                       const std::string& jump, std::size_t start) {
  for (std::size_t n = 0; n < titles.size(); ++n) {
    const std::size_t i = (start + n) % titles.size();
    if (beginsWith(titles[i], jump)) return i;
  }
  return std::nullopt;
}

// Random titles of letters that fold alike (a, A, á, Ä, Æ, ß, s, S, blank, a control byte) in
// entry order, in byte order and in upper-case order: the halving search of the ordered lists
// lands where looking at every title does.
TEST(TitleJumpTest, OrderedListsLandWhereLookingAtEveryTitleDoes) {
  std::mt19937 random(1225);
  const std::string letters = std::string("aA\xa0\x8e\x92\xe1sSb ") + "\x01";
  const auto text = [&](std::size_t most) {
    std::string t;
    for (std::size_t n = random() % (most + 1); n > 0; --n) t += letters[random() % letters.size()];
    return t;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> titles;
    for (std::size_t n = 1 + random() % 60; n > 0; --n) {
      std::string title = text(6);
      title.erase(title.find_last_not_of(' ') + 1);
      titles.push_back(title);
    }
    const auto padded = [](std::string t, bool upper) {
      t.resize(8, ' ');
      if (upper) {
        for (char& c : t) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
      }
      return t;
    };
    for (const int order : {0, 1, 2}) {
      if (order > 0) {
        std::stable_sort(titles.begin(), titles.end(), [&](const auto& a, const auto& b) {
          return padded(a, order == 2) < padded(b, order == 2);
        });
      }
      const TitleList list = listOf(titles);
      if (order > 0) {
        // A list in upper-case order may stand in byte order too.
        const TitleList::Order wanted =
            order == 1 ? TitleList::Order::kBytes : TitleList::Order::kUpperAscii;
        ASSERT_TRUE(list.order() == wanted || list.order() == TitleList::Order::kBytes);
      }
      for (int jumps = 0; jumps < 10; ++jumps) {
        const std::string jump = text(3);
        if (jump.empty()) continue;
        const std::size_t start = random() % titles.size();
        ASSERT_EQ(jumpTarget(TitleView(list), jump, start), modelTarget(titles, jump, start))
            << "jump \"" << jump << "\" from " << start << ", order " << order;
      }
    }
  }
}

}  // namespace
}  // namespace folian::catalog
