/*
 * Makes a dataset's CSV through the admin export and loads a CSV into a catalog folder through the
 * admin import. An existing regular.csv is reused as it stands, without comparing it with the
 * catalog.
 */
#include "transfer_data.h"

#include <fcntl.h>

#include <stdexcept>

#include "admin/export.h"
#include "admin/import.h"
#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "devices/output_file.h"
#include "raw_dbf.h"

namespace folian::bench {

std::filesystem::path ensureCsv(const DatasetFiles& files) {
  const std::filesystem::path path = files.directory / "regular.csv";
  if (!std::filesystem::exists(path)) {
    devices::ReplacingFile out(path);
    admin::exportRecords(files.directory, catalog::regularCatalog(), admin::RecordFormat::kCsv,
                         admin::ExportOrder::kRecord,
                         [&](std::string_view bytes) { out.put(bytes); });
    // Reached only once the export has returned; if it throws, the commit never happens.
    out.commit();
  }
  return path;
}

std::uint64_t importCsv(const std::filesystem::path& directory, const std::filesystem::path& csv) {
  if (!std::filesystem::exists(directory / "REGULAR.DBF")) admin::initCatalogs(directory, false);
  Fd in(csv, O_RDONLY);
  // The reader lambda advances this by what each call got, so the importer receives consecutive
  // pieces: after reads of 100 and 50 bytes the next starts at 150.
  std::uint64_t offset = 0;
  admin::ImportOptions options;
  options.anyType = true;  // the benchmark catalog holds a few blank and foreign types
  const admin::ImportOutcome outcome = admin::importRecords(
      directory, catalog::regularCatalog(), csv.filename().string(),
      [&](char* buffer, std::size_t size) {
        const std::size_t got = in.readAt(offset, buffer, size);
        offset += got;
        return got;
      },
      options, [](const std::string&) {});
  // Only the first refusal goes into the exception.
  if (!outcome.ok()) throw std::runtime_error("the import refused: " + outcome.refusals.front());
  return outcome.added;
}

}  // namespace folian::bench
