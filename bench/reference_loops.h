#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The limits the engine is measured against: the least work each operation needs, done as one
// plain pass over the same bytes with no engine in between.
namespace folian::bench {

// Takes the values an operation produces, so no loop can be optimised away and the results of
// the engine, the limit and SQLite can be compared.
struct ResultSink {
  std::uint64_t count = 0;
  std::uint64_t checksum = 0;

  // Trailing blanks are left out, so blank-padded and trimmed values count alike.
  void add(std::string_view value) {
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    ++count;
    std::uint64_t h = value.size();
    for (unsigned char c : value) h = h * 131 + c;
    checksum += h;
  }
};

struct TypeCounts {
  std::vector<std::uint64_t> perType;
  std::uint64_t total = 0;

  // The counts as a sink: the total, and a checksum that tells the six counts apart.
  ResultSink asResult() const {
    ResultSink sink;
    sink.count = total;
    for (std::size_t i = 0; i < perType.size(); ++i) sink.checksum += perType[i] * (i + 1);
    return sink;
  }
};

// Counts the live records of `table` whose TYPE matches each of `types`, and all live records,
// in one pass of large sequential reads.
TypeCounts countTypesOnePass(const std::filesystem::path& table,
                             std::span<const std::string_view> types);

// Hands the TITLE of each live record whose TYPE matches `type` to `sink`, in record order (the
// order the type index keeps for equal types), in one pass of large sequential reads.
void titlesOfTypeOnePass(const std::filesystem::path& table, std::string_view type,
                         ResultSink& sink);

// Reads every page of an index file in large sequential reads and hands each key to `sink`.
void walkIndexPages(const std::filesystem::path& index, ResultSink& sink);

// What a pack and rebuild cannot do without: copies `table` to `copy` leaving out record
// `dropRecord`, and sorts the (TITLE, record number) pairs of the records kept; with `durable`,
// also flushes the copy to disk, as a pack that survives a crash must. Returns the number of
// records kept.
std::uint64_t copyAndSortTitles(const std::filesystem::path& table,
                                const std::filesystem::path& copy, std::uint32_t dropRecord,
                                bool durable = false);

}  // namespace folian::bench
