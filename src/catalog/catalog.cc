/*
 * Holds the fixed description of the two catalogs and answers questions about it: which catalog a
 * name selects, how wide its TYPE field must be and how its tables are laid out. Everything is
 * derived from one constant table, so references, pointers and spans handed out stay valid for the
 * whole run and nobody frees them.
 */
#include "catalog/catalog.h"

#include <algorithm>

#include "data/compare.h"

namespace folian::catalog {

namespace {

using V = SharedVariables;

// Order matters: regularCatalog() and computerCatalog() pick entries by position. List names are
// padded to 14 characters in Regular and 11 in Computer, so a new one needs the same padding. The
// last item of a type is a pointer to member, which gives a count only when applied to a
// SharedVariables object.
constexpr std::array<Catalog, 2> kCatalogs = {{
    {"Regular",
     "REGULAR",
     "RTYPE",
     "RTITLE",
     "REGULAR",
     {{
         {"NOVEL", "Novel         ", "Hardcover and paperback Novels, Mysteries, Dramas, etc.",
          "Novel      /", &V::NOVTYP},
         {"BIOGRAPHY", "Biography     ", "Hardcover and paperback Biographies                    ",
          "Biography  /", &V::BIOTYP},
         {"AUTO-BIOGRAPHY", "Auto-Biography",
          "Hardcover and paperback Auto-Biographies               ", "Auto-bgrphy/", &V::GRPTYP},
         {"FICTION", "Fiction       ", "Hardcover and paperback Fiction                        ",
          "Fiction    /", &V::FICTYP},
         {"NON-FICTION", "Non-Fiction   ",
          "Hardcover and paperback Non-Fiction                    ", "Non-Fiction/", &V::NONTYP},
         {"TEXT", "Text          ", "Text and Reference books                               ",
          "Text       /", &V::TXTTYP},
     }}},
    {"Computer",
     "COMPUTER",
     "CTYPE",
     "CTITLE",
     "COMPUTER",
     {{
         {"PROGRAMMING", "Programming", "Prgramming tutorials, primiers, aids, techniques, tips ",
          "Programming/", &V::PRGTYP},
         {"SOFTWARE", "Software   ", "Software package manuals, documentation, tutorials     ",
          "Software   /", &V::SOFTYP},
         {"REFERENCE", "Reference  ", "Manuals, books, magazines, programs, etc used for ref. ",
          "Reference  /", &V::REFTYP},
         {"HARDWARE", "Hardware   ", "Manuals, magazines, etc. used for hardware references  ",
          "Hardware   /", &V::HRDTYP},
         {"UTILITY", "Utility    ", "Manuals, documentation, etc. for DOS Utility programs  ",
          "Utility    /", &V::UTLTYP},
         {"GAME", "Game       ", "Manuals, documentation, etc. for Micro-Computer games  ",
          "Games      /", &V::GAMTYP},
     }}},
}};

}  // namespace

const Catalog& regularCatalog() {
  return kCatalogs[0];
}
const Catalog& computerCatalog() {
  return kCatalogs[1];
}
std::span<const Catalog> catalogs() {
  return kCatalogs;
}

const Catalog* findCatalog(std::string_view dbnam) {
  for (const Catalog& catalog : kCatalogs) {
    if (data::matches(dbnam, catalog.dbnam)) return &catalog;
  }
  // Callers must test for this null before using the result.
  return nullptr;
}

// Gives 14 for Regular (AUTO-BIOGRAPHY) and 11 for Computer (PROGRAMMING). The values carry no
// padding, so their sizes are the true word lengths.
int longestTypeValue(const Catalog& catalog) {
  std::size_t longest = 0;
  for (const RecordType& type : catalog.types) longest = std::max(longest, type.value.size());
  return static_cast<int>(longest);
}

// TYPE takes its width from the type words, so a longer word added to the table widens newly
// created tables by itself; the other widths are fixed.
std::array<FieldLayout, 6> recordLayout(const Catalog& catalog) {
  return {{{kTitle, 'C', 64},
           {kAuthor, 'C', 40},
           {kType, 'C', longestTypeValue(catalog)},
           {kDesc, 'C', 64},
           {kLoc, 'C', 30},
           {kCom, 'C', 64}}};
}

// Eight characters just hold COMPUTER, the longest usage key; a DBF date is stored as eight
// digits, YYYYMMDD.
std::array<FieldLayout, 2> usageLayout() {
  return {{{kUsageCatalog, 'C', 8}, {kUsageDate, 'D', 8}}};
}

}  // namespace folian::catalog
