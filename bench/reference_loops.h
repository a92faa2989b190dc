#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The limits the engine is measured against: for each operation the fastest straightforward
// program for its job, one plain pass over the same bytes with no engine in between: large
// aligned buffers, one read pass, no work the job does not need.
namespace folian::bench {

// Takes the values an operation produces, so no loop can be optimised away and the results of
// the engine, the limit and SQLite can be compared. The checksum depends on the order the values
// come in, so a list in another order cannot match; it takes eight bytes a step, so it costs
// each implementation little beside the work measured.
struct ResultSink {
  std::uint64_t count = 0;
  std::uint64_t checksum = 0;

  // Trailing blanks are left out, so blank-padded and trimmed values count alike.
  void add(std::string_view value) {
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    ++count;
    std::uint64_t h = value.size() * 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= value.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, value.data() + i, 8);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, value.data() + i, value.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    checksum = (checksum ^ (h ^ (h >> 29))) * 0x100000001B3ull;  // order-sensitive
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

// Counts the live records of `table` whose TYPE matches each of `types` (the "=" rule), and all
// live records, in one pass of large sequential reads.
TypeCounts countTypesOnePass(const std::filesystem::path& table,
                             std::span<const std::string_view> types);

// Hands the TITLE of each live record whose TYPE matches `type` to `sink`, in record order (the
// order the type index keeps for equal types), in one pass of large sequential reads.
void titlesOfTypeOnePass(const std::filesystem::path& table, std::string_view type,
                         ResultSink& sink);

// Hands every key of an index to `sink` in index order, live or not: the titles in title order
// when `index` is the title index. The file is read whole in one read, then walked in memory.
// REQUIRES: the table has no record marked deleted (the index alone cannot tell).
void walkIndexInOrder(const std::filesystem::path& index, ResultSink& sink);

// What a pack and rebuild cannot do without: copies `table` to `copy` leaving out record
// `dropRecord`, and sorts the (TITLE, record number) pairs of the records kept; with `durable`,
// also flushes the copy to disk, as a pack that survives a crash must. Returns the number of
// records kept.
std::uint64_t copyAndSortTitles(const std::filesystem::path& table,
                                const std::filesystem::path& copy, std::uint32_t dropRecord,
                                bool durable = false);

}  // namespace folian::bench
