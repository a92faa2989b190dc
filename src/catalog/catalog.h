#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace folian::catalog {

// The variables the screens share. Each lives as long as the screen that owns it; keeping them
// together lets every screen reach what its callers set.
struct SharedVariables {
  std::string DBNAM;     // "Regular" or "Computer": the active catalog
  std::string TYPEREC;   // a TYPE value of the active catalog, or "*" for all types
  int SEL = 1;           // main menu bar: 1 Add, 2 Change, 3 Delete, 4 Locate, 5 Print, 6 Exit
  int PSEL = 0;          // print menu option, 0 on entering the main menu
  std::string RECTITLE;  // TITLE of the record picked in the title picker, trailing blanks kept
  std::uint64_t HOWMANY = 0;
  std::uint64_t PRGTYP = 0, SOFTYP = 0, REFTYP = 0, HRDTYP = 0, UTLTYP = 0, GAMTYP = 0;
  std::uint64_t NOVTYP = 0, BIOTYP = 0, GRPTYP = 0, FICTYP = 0, NONTYP = 0, TXTTYP = 0;
};

// One record type of a catalog, as the type list, the main menu and the counts show it.
struct RecordType {
  std::string_view value;                 // the TYPE field value, e.g. "AUTO-BIOGRAPHY"
  std::string_view listName;              // name in the type list
  std::string_view description;           // 55-character description in the type list
  std::string_view menuLabel;             // 12-character label of the main menu's information panel
  std::uint64_t SharedVariables::*count;  // the count variable it feeds
};

struct Catalog {
  std::string_view dbnam;       // value of DBNAM: "Regular", "Computer"
  std::string_view table;       // table name: "REGULAR"
  std::string_view typeIndex;   // "RTYPE"
  std::string_view titleIndex;  // "RTITLE"
  std::string_view usageKey;    // DBF value of its UTILITY row: "REGULAR"
  std::array<RecordType, 6> types;
};

// The two list entries that follow the six types in both type lists.
inline constexpr std::string_view kAllTypesName = "*          ";
inline constexpr std::string_view kAllTypesDescription =
    "Display all Types alphabetically by Title              ";
inline constexpr std::string_view kReturnName = "Return     ";
inline constexpr std::string_view kReturnDescription =
    "Leave this screen and return to the Mainmenu           ";

inline constexpr std::string_view kUsageTable = "UTILITY";

// Field names of a catalog record and of a usage record.
inline constexpr std::string_view kTitle = "TITLE";
inline constexpr std::string_view kAuthor = "AUTHOR";
inline constexpr std::string_view kType = "TYPE";
inline constexpr std::string_view kDesc = "DESC";
inline constexpr std::string_view kLoc = "LOC";
inline constexpr std::string_view kCom = "COM";
inline constexpr std::array<std::string_view, 6> kRecordFields = {kTitle, kAuthor, kType,
                                                                  kDesc,  kLoc,    kCom};
inline constexpr std::string_view kUsageCatalog = "DBF";
inline constexpr std::string_view kUsageDate = "LST_UPDT";

// Widest value a record field may hold: the record forms and the listings show 64 characters.
inline constexpr int kMaxFieldWidth = 64;

const Catalog& regularCatalog();
const Catalog& computerCatalog();
// Both catalogs, Regular first (the order of the selection screen).
std::span<const Catalog> catalogs();
// The catalog whose dbnam matches `dbnam` with the "=" comparison; nullptr when none does.
const Catalog* findCatalog(std::string_view dbnam);

// The longest TYPE value of a catalog: the least width its TYPE field needs.
int longestTypeValue(const Catalog& catalog);

// Field widths of the tables that folian-admin creates.
struct FieldLayout {
  std::string_view name;
  char type;  // 'C' or 'D'
  int width;
};
std::array<FieldLayout, 6> recordLayout(const Catalog& catalog);
std::array<FieldLayout, 2> usageLayout();

}  // namespace folian::catalog
