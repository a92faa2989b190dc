/*
 * Makes up book records from word lists and a single seeded stream of random numbers. A record is
 * built field by field: the title comes either from a pattern or from a ring of recent titles, and
 * the other fields are put together from the lists. Since every choice draws from the same stream,
 * a draw added, dropped or moved changes what follows it, and so does a word list of another
 * length. After such a change kDatasetVersion must change too, or cached files with the old
 * records stay in use.
 */
#include "dataset.h"

#include <array>
#include <string>

namespace folian::bench {

namespace {

// Gives every entry the same chance, so a word listed twice comes up twice as often.
template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& words) {
  return words[random.below(N)];
}

// Picks from `words` with the earlier entries much more likely (roughly 1/rank).
template <std::size_t N>
std::string_view pickSkewed(Random& random, const std::array<std::string_view, N>& words) {
  // Taking the smaller of two even draws favours the front. With 40 words the first has a chance
  // of 79 in 1600 and the last 1 in 1600, where an even pick would give each 40 in 1600.
  const std::uint64_t a = random.below(N);
  const std::uint64_t b = random.below(N);
  return words[a < b ? a : b];
}

// The order matters here and in the nouns, surnames and first names, because pickSkewed prefers
// the front of a list.
constexpr std::array<std::string_view, 40> kAdjectives = {
    "SILENT",    "GOLDEN",      "LAST",    "FORGOTTEN", "HIDDEN", "BROKEN",  "DISTANT",
    "SECRET",    "AMERICAN",    "ENGLISH", "COMPLETE",  "LITTLE", "GREAT",   "DARK",
    "RED",       "WINTER",      "SUMMER",  "LONG",      "FINAL",  "ANCIENT", "MODERN",
    "PRACTICAL", "ILLUSTRATED", "SHORT",   "NEW",       "OLD",    "WILD",    "QUIET",
    "LOST",      "FIRST",       "ONLY",    "STRANGE",   "COLD",   "BRIGHT",  "EMPTY",
    "NORTHERN",  "SOUTHERN",    "BITTER",  "SWEET",     "HOLY"};
constexpr std::array<std::string_view, 48> kNouns = {
    "RIVER",   "HOUSE",      "GARDEN",   "WAR",      "EMPIRE",   "CITY",     "HEART",
    "ROAD",    "MOUNTAIN",   "SEA",      "FAMILY",   "KINGDOM",  "WINDOW",   "STORM",
    "SHADOW",  "BRIDGE",     "LETTERS",  "JOURNEY",  "HARVEST",  "ISLAND",   "TRAIN",
    "STATION", "SOLDIER",    "DAUGHTER", "DOCTOR",   "TEACHER",  "GARDENER", "WIDOW",
    "PRINCE",  "MACHINE",    "CENTURY",  "SEASON",   "FOREST",   "DESERT",   "HARBOUR",
    "VALLEY",  "CASTLE",     "LIBRARY",  "MERCHANT", "COMPANY",  "REPUBLIC", "REVOLUTION",
    "ORCHARD", "LIGHTHOUSE", "COUNTRY",  "CHILDREN", "FRONTIER", "VOYAGE"};
constexpr std::array<std::string_view, 24> kPlaces = {
    "ROME",   "LONDON", "PARIS",  "VIRGINIA", "TEXAS",  "CHINA",    "EGYPT", "SCOTLAND",
    "BOSTON", "ATHENS", "VENICE", "MEXICO",   "CANADA", "AFRICA",   "INDIA", "IRELAND",
    "BERLIN", "VIENNA", "KANSAS", "OHIO",     "MAINE",  "CAROLINA", "JAPAN", "PERU"};
constexpr std::array<std::string_view, 20> kTopics = {
    "GARDENING", "WOODWORKING", "ASTRONOMY", "COOKING", "PHOTOGRAPHY",  "ECONOMICS", "PHILOSOPHY",
    "CHEMISTRY", "ALGEBRA",     "BIRDS",     "SAILING", "ARCHITECTURE", "MEDICINE",  "TRAINS",
    "MUSIC",     "LAW",         "RELIGION",  "GEOLOGY", "ELECTRONICS",  "NAVIGATION"};
constexpr std::array<std::string_view, 10> kOrdinals = {
    "FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH", "SIXTH", "SEVENTH", "EIGHTH", "NINTH", "TENTH"};
constexpr std::array<std::string_view, 48> kSurnames = {
    "SMITH",    "JOHNSON",  "WILLIAMS", "BROWN",  "JONES",    "MILLER", "DAVIS",   "GARCIA",
    "WILSON",   "ANDERSON", "TAYLOR",   "THOMAS", "MOORE",    "MARTIN", "JACKSON", "THOMPSON",
    "WHITE",    "HARRIS",   "CLARK",    "LEWIS",  "ROBINSON", "WALKER", "YOUNG",   "ALLEN",
    "KING",     "WRIGHT",   "SCOTT",    "GREEN",  "BAKER",    "ADAMS",  "NELSON",  "HILL",
    "CAMPBELL", "MITCHELL", "ROBERTS",  "CARTER", "PHILLIPS", "EVANS",  "TURNER",  "PARKER",
    "COLLINS",  "EDWARDS",  "STEWART",  "MORRIS", "MURPHY",   "COOK",   "ROGERS",  "MORGAN"};
constexpr std::array<std::string_view, 32> kFirstNames = {
    "JAMES",   "MARY",      "JOHN",    "PATRICIA", "ROBERT",  "JENNIFER", "MICHAEL", "LINDA",
    "WILLIAM", "ELIZABETH", "DAVID",   "BARBARA",  "RICHARD", "SUSAN",    "JOSEPH",  "JESSICA",
    "THOMAS",  "SARAH",     "CHARLES", "KAREN",    "HENRY",   "NANCY",    "GEORGE",  "MARGARET",
    "EDWARD",  "DOROTHY",   "FRANK",   "HELEN",    "ARTHUR",  "RUTH",     "WALTER",  "ALICE"};
// HARDCOVER and PAPERBACK stand here twice, which gives each of them 2 chances in 8 and every
// other binding 1 in 8.
constexpr std::array<std::string_view, 8> kBindings = {"HARDCOVER",
                                                       "PAPERBACK",
                                                       "HARDCOVER",
                                                       "PAPERBACK",
                                                       "MASS MARKET PAPERBACK",
                                                       "HARDCOVER WITH DUST JACKET",
                                                       "TRADE PAPERBACK",
                                                       "LEATHER BOUND"};
constexpr std::array<std::string_view, 6> kConditions = {"GOOD", "VERY GOOD", "FINE",
                                                         "FAIR", "WORN",      "AS NEW"};
constexpr std::array<std::string_view, 8> kRooms = {
    "LIVING ROOM", "STUDY", "BEDROOM", "ATTIC", "BASEMENT", "HALL", "OFFICE", "GUEST ROOM"};
// Each comment must contain a blank: the generator sometimes replaces the first one with a tab,
// and without a blank the search would yield no valid position.
constexpr std::array<std::string_view, 10> kComments = {
    "SIGNED BY THE AUTHOR",    "FIRST PRINTING",    "GIFT FROM AUNT RUTH",
    "LENT TO A NEIGHBOUR",     "NEEDS A NEW SPINE", "BOUGHT AT A LIBRARY SALE",
    "MISSING THE DUST JACKET", "READ TWICE",        "NOTES IN THE MARGINS",
    "DUPLICATE COPY"};

// The six Regular types from most to least common, then the values no type matches.
constexpr std::array<std::string_view, 6> kTypesByFrequency = {
    "NOVEL", "FICTION", "NON-FICTION", "BIOGRAPHY", "TEXT", "AUTO-BIOGRAPHY"};
// Foreign types, two of them beginning with a type word: the "=" rule counts NOVELLA as NOVEL and
// TEXTBOOK as TEXT, and every implementation must agree on that.
constexpr std::array<std::string_view, 6> kForeignTypes = {"POETRY", "MAGAZINE", "ATLAS",
                                                           "COMIC",  "NOVELLA",  "TEXTBOOK"};

// Puts one blank between the parts. Callers pass a braced list, whose elements are evaluated from
// left to right, so the random draws inside it happen in the order written.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// Trailing blanks go after the shortening, since the cut can fall just behind a word: "RED SEA"
// cut to 4 is "RED " and ends up as "RED".
std::string cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// The state only advances by a fixed odd step, wrapping at 2^64, so it takes every 64-bit value
// once before it repeats. The shifts and multiplications scramble a copy and never feed back into
// the state.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Treats the draw as a fraction of 2^64 and keeps the whole part of that fraction times the bound.
// With a bound of 11, a draw of 2^63 is one half, 5.5, and gives 5. The product needs 128 bits, as
// 64 would lose the part that is kept.
std::uint64_t Random::below(std::uint64_t bound) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
}

bool Random::chance(double probability) {
  // The top 53 bits fit a double exactly and are scaled to a value from 0 up to but not including
  // 1. A probability of 0 therefore never succeeds and 1 always does; either way one draw is used.
  return static_cast<double>(next() >> 11) * 0x1.0p-53 < probability;
}

RecordGenerator::RecordGenerator(std::uint64_t seed) : random_(seed) {}

std::string RecordGenerator::freshTitle() {
  Random& r = random_;
  std::string title;
  // Eleven equal chances are shared among eight patterns: the one with two adjectives and two
  // nouns has three, the "OF THE" one has two and the rest have one each. Only 7 reaches the
  // default.
  switch (r.below(11)) {
    case 0:
      title = join({"THE", pick(r, kAdjectives), pick(r, kNouns)});
      break;
    case 1:
      title = join({"THE", pick(r, kNouns), "OF", pick(r, kPlaces)});
      break;
    case 2:
    case 8:
    case 9:
      title = join(
          {pick(r, kAdjectives), pick(r, kNouns), "AND", pick(r, kAdjectives), pick(r, kNouns)});
      break;
    case 3:
      title = join({"A HISTORY OF", pick(r, kTopics), "IN", pick(r, kPlaces)});
      break;
    case 4:
      title = join({"THE COMPLETE GUIDE TO", pick(r, kTopics)});
      break;
    case 5:
      title = join({"LETTERS FROM", pick(r, kPlaces)});
      break;
    case 6:
    case 10:
      // The skewed first pair makes long common beginnings frequent. "THE SILENT RIVER" is exactly
      // sixteen bytes, so such titles can only be told apart by what comes later.
      title = join({"THE", pickSkewed(r, kAdjectives), pickSkewed(r, kNouns), "OF THE",
                    pick(r, kAdjectives), pick(r, kNouns)});
      break;
    default:
      title = join({pick(r, kNouns), "IN THE", pick(r, kNouns)});
      break;
  }
  // Series and editions make runs of titles that differ only at the end.
  if (r.chance(0.3)) title += " VOLUME " + std::to_string(1 + r.below(12));
  // The suffixes are drawn independently, so one title can carry a volume, an edition and a second
  // name together.
  if (r.chance(0.15)) title += " (" + std::string(pick(r, kOrdinals)) + " EDITION)";
  // The colon is the first part, so no blank precedes it: "LETTERS FROM ROME" can become "LETTERS
  // FROM ROME: DARK SEA REVISITED".
  if (r.chance(0.1)) title += join({":", pick(r, kAdjectives), pick(r, kNouns), "REVISITED"});
  // The cut can remove part of a suffix, so two titles that differed only there may come out
  // equal.
  return cut(std::move(title), 64);
}

std::string RecordGenerator::nextTitle() {
  constexpr std::size_t kRecent = sizeof(recentTitles_) / sizeof(recentTitles_[0]);
  std::string title;
  // The count is tested first, so no slot is read before it is filled, and the first 513 titles
  // use no draw for this choice.
  if (produced_ > kRecent && random_.chance(0.03)) {
    title = recentTitles_[random_.below(kRecent)];  // a second copy of a book
  } else {
    title = freshTitle();
  }
  // The ring overwrites its oldest slot: title 513 goes to slot 0. Repeats are stored as well and
  // can be repeated again.
  recentTitles_[produced_ % kRecent] = title;
  ++produced_;
  return title;
}

std::string RecordGenerator::pickType() {
  // One roll decides among blank (below 0.015), foreign (below 0.03) and the six types, which
  // share what remains.
  const double roll = static_cast<double>(random_.next() >> 11) * 0x1.0p-53;
  if (roll < 0.015) return "";
  if (roll < 0.03) return std::string(pick(random_, kForeignTypes));
  // Weights 1/rank over the six types.
  constexpr double kWeights[] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6};
  double total = 0;
  for (double w : kWeights) total += w;
  // Stretches the rest of the roll over the sum of the weights, 2.45. A roll of 0.6 gives about
  // 1.44; taking off 1.0 for NOVEL leaves 0.44, which is below 0.5, so the type is FICTION.
  double target = (roll - 0.03) / 0.97 * total;
  for (std::size_t i = 0; i < kTypesByFrequency.size(); ++i) {
    if (target < kWeights[i]) return std::string(kTypesByFrequency[i]);
    target -= kWeights[i];
  }
  // Reached only if rounding leaves the target at or above the last weight.
  return std::string(kTypesByFrequency.back());
}

CatalogRecord RecordGenerator::next() {
  Random& r = random_;
  CatalogRecord record;
  record.title = nextTitle();
  // The longest possible name has 19 characters, so the cut to 40 only guards against longer words
  // being added to the lists.
  record.author = cut(
      std::string(pickSkewed(r, kSurnames)) + ", " + std::string(pickSkewed(r, kFirstNames)), 40);
  record.type = pickType();
  // Page counts run from 80 to 979.
  record.desc = cut(join({pick(r, kBindings), pick(r, kConditions), "CONDITION,",
                          std::to_string(80 + r.below(900)), "PAGES"}),
                    64);
  record.loc = cut(join({pick(r, kRooms), "SHELF", std::to_string(1 + r.below(20)), "ROW",
                         std::string(1, static_cast<char>('A' + r.below(6)))}),
                   30);
  // About 65 records in 100 keep an empty comment. The roll for a tab happens only when there is a
  // comment, so roughly one record in a thousand gets one.
  if (r.chance(0.35)) record.com = std::string(pick(r, kComments));
  // Now and then a tab another program left in a comment: the listing prints it as a blank,
  // the export writes it as it is.
  if (!record.com.empty() && r.chance(0.003)) record.com[record.com.find(' ')] = '\t';
  return record;
}

}  // namespace folian::bench
