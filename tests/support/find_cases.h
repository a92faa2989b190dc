#pragma once

// One table of finds by words, for folian-admin find and the title picker's find alike: records
// whose fields hold accents, ß, Æ, mixed case, control bytes, and the words typed to find them,
// in UTF-8 as a user types them.

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "data/table.h"

namespace folian::testing {

// A Regular record; the fields in code page 437.
struct FindRecord {
  std::string title, author, type, desc, loc, com;
};

// The records, added in this order (record n is element n - 1). Every title differs.
inline const std::vector<FindRecord>& findRecordsTable() {
  static const std::vector<FindRecord> records = {
      {"CR\x8aME BR\x96L\x90"
       "E FOR TWO",
       "JULIA MARCH", "NOVEL", "A COOKBOOK", "KITCHEN", ""},
      {"STRA\xe1"
       "E DER WINDE",
       "HANS MEIER", "FICTION", "", "SHELF 1", ""},
      {"\x92SOP'S FABLES", "AESOPUS", "TEXT", "", "SHELF 2", "ILLUSTRATED"},
      {"OEUVRES COMPL\x8aTES", "VICTOR HUGO", "TEXT", "", "SHELF 2", ""},
      {"The Saltwater Code", "mary o'hara", "NOVEL", "BY THE SEA", "SHELF 3", ""},
      {"BELL\x07RING", "TOM BELL", "NON-FICTION", "",
       "BOX\x01"
       "A",
       ""},
      {"TOLKIEN READER", "J R R TOLKIEN", "TEXT", "ESSAYS", "SHELF 4", ""},
      {"A BOOK OF SEA SALT", "PETER SALTER", "NON-FICTION", "", "KITCHEN", ""},
  };
  return records;
}

struct FindCase {
  const char* what;
  std::string typed;         // UTF-8
  std::vector<int> records;  // the records found, by number
};

inline const std::vector<FindCase>& findCasesTable() {
  static const std::vector<FindCase> cases = {
      {"an accent typed without it", "creme", {1}},
      {"an accent typed as stored", "CRÈME", {1}},
      {"another accent, in lower case", "brûlée", {1}},
      {"ß typed as ss", "strasse", {2}},
      {"ß typed", "straße", {2}},
      {"inside ß", "ße", {2}},
      {"ss found by ß", "eßay", {7}},
      {"Æ typed as AE", "aesop", {3}},
      {"Æ typed", "Æsop", {3}},
      {"Œ, which the page lacks", "Œuvres", {4}},
      {"mixed case stored", "SALTWATER", {5}},
      {"mixed case typed", "MaRy", {5}},
      {"words in different fields", "saltwater sea", {5}},
      {"words in the wrong order", "salt sea", {5, 8}},
      {"a word inside a longer one", "altwa", {5}},
      {"a prefix of a longer word", "tolk", {7}},
      {"a longer word than stored", "tolkiens", {}},
      {"a field holding a control byte", "ring", {6}},
      {"the control byte itself, as its glyph", "•ring", {6}},
      {"a control byte in another field", "box☺a", {6}},
      {"a typographic quote, which the page lacks", "o’hara", {5}},
      {"nothing", "xyzzy", {}},
  };
  return cases;
}

// Adds the records to the open Regular table.
inline void addFindRecords(data::Table& table) {
  for (const FindRecord& r : findRecordsTable()) {
    table.appendRecord({{catalog::kTitle, r.title},
                        {catalog::kAuthor, r.author},
                        {catalog::kType, r.type},
                        {catalog::kDesc, r.desc},
                        {catalog::kLoc, r.loc},
                        {catalog::kCom, r.com}});
  }
}

}  // namespace folian::testing
