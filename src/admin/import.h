#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "admin/byte_input.h"
#include "admin/import_values.h"
#include "admin/record_format.h"
#include "catalog/catalog.h"
#include "data/env.h"

namespace folian::admin {

struct ImportOptions {
  RecordFormat format = RecordFormat::kCsv;
  ValueRules values;
  bool dryRun = false;          // say what would be done, change nothing
  bool anyType = false;         // take a type that is none of the catalog's
  std::string typeForBlank;     // --type: the type of each row that has none ("": none)
  bool skipDuplicates = false;  // leave out the likely duplicates instead of adding them
};

// What an import did, or would do.
struct ImportOutcome {
  std::vector<std::string> refusals;  // the first kShownRefusals, "FILE:LINE: FIELD: what"
  std::size_t refused = 0;            // every refusal, those not shown included
  std::size_t added = 0;              // records added (or that a dry run would add)
  std::size_t duplicates = 0;         // likely duplicates reported
  std::string summary;                // the closing line
  bool ok() const { return refused == 0; }
};

inline constexpr std::size_t kShownRefusals = 20;

// Adds the rows that `read` gives (CSV or JSON, UTF-8; named `inputName` in messages) to the
// table of `catalog` in `directory`, all or none:
//   - each row's values stored as the record forms store them (see import_values.h); the CSV
//     header row or the JSON objects' keys name the fields, in any case and order ("record" is
//     passed over; a field not named is blank);
//   - a row whose title and author equal a record's or an earlier row's, without regard to case
//     and accents, is a likely duplicate: `duplicate` is called with a line that says so, and the
//     row is added (or, with skipDuplicates, left out);
//   - any refusal (a value that cannot be stored, a type none of the catalog's, a row that is
//     not CSV or JSON) adds nothing; the outcome lists them;
//   - otherwise the records are added with both indexes in one step that a kill or failure at
//     any point leaves undone or whole (addRecords below).
// A dry run opens the catalog only for reading and writes nothing. Throws DataError when the
// catalog cannot be opened (kLocked while FOLIAN or another writer holds it) or written.
// Tests hand in `env` (every file and folder is reached through it) and `step`, called after each
// step of the write with its name.
ImportOutcome importRecords(const std::filesystem::path& directory, const catalog::Catalog& catalog,
                            const std::string& inputName, const ReadBytes& read,
                            const ImportOptions& options,
                            const std::function<void(const std::string&)>& duplicate,
                            data::Env& env = data::posixEnv(),
                            const std::function<void(std::string_view step)>& step = {});

}  // namespace folian::admin
