#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Realistic catalog records for the benchmarks, and the files built from them.
//
// The records look like a Regular catalog grown over the years: upper-case titles of up to 64
// characters from word lists, with series and editions (many titles share long prefixes) and a
// few exact repeats; authors skewed towards prolific ones; types skewed over the six Regular
// types (Zipf-like), with a few percent blank or foreign; descriptions, locations and mostly
// blank comments, a few holding a tab. The same seed always gives the same records.
namespace folian::bench {

struct CatalogRecord {
  std::string title;
  std::string author;
  std::string type;
  std::string desc;
  std::string loc;
  std::string com;
};

// A small deterministic generator (splitmix64), so the records do not depend on the standard
// library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound). REQUIRES: bound > 0.
  std::uint64_t below(std::uint64_t bound);
  bool chance(double probability);

 private:
  std::uint64_t state_;
};

class RecordGenerator {
 public:
  explicit RecordGenerator(std::uint64_t seed = 0x464f4c49414eULL);
  CatalogRecord next();
  std::string nextTitle();

 private:
  std::string freshTitle();
  std::string pickType();

  Random random_;
  std::string recentTitles_[512];
  std::uint64_t produced_ = 0;
};

// The type the single-type benchmarks work on: of middling frequency and sorting in the middle.
inline constexpr std::string_view kMiddleType = "NON-FICTION";

// The benchmark files of one size, in one folder:
//   REGULAR.DBF, RTYPE.NTX, RTITLE.NTX  the catalog as the engine reads it
//   regular.sqlite                      the same rows in SQLite (WAL, indexes on type and title)
struct DatasetFiles {
  std::filesystem::path directory;
  std::uint64_t records = 0;

  std::filesystem::path table() const { return directory / "REGULAR.DBF"; }
  std::filesystem::path typeIndex() const { return directory / "RTYPE.NTX"; }
  std::filesystem::path titleIndex() const { return directory / "RTITLE.NTX"; }
  std::filesystem::path sqlite() const { return directory / "regular.sqlite"; }
};

// Returns the files of `records` records under `cacheRoot`/<records>, building them first when
// they are missing or were made by another version of this generator.
DatasetFiles ensureDataset(const std::filesystem::path& cacheRoot, std::uint64_t records);

// Copies the catalog files (or the SQLite database) of `from` into the empty or missing folder
// `to`, for the benchmarks that change their data.
DatasetFiles copyCatalog(const DatasetFiles& from, const std::filesystem::path& to);
DatasetFiles copySqlite(const DatasetFiles& from, const std::filesystem::path& to);

}  // namespace folian::bench
