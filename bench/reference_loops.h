#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "held_catalog.h"

// The limits the engine is measured against: for each operation the least work this machine
// allows for the same job, reading what the engine reads (the mapped table, an index's pages
// where the engine walks an index), with the same threads, its output space allocated before
// the timing, and no engine in between.
namespace folian::bench {

// Takes the values an operation produced, so the results of the engine, the limit and SQLite
// can be compared with each other and with the answer computed from the table alone. The
// checksum depends on the order the values come in, so a list in another order cannot match.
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
  bool operator==(const ResultSink&) const = default;
};

// A checksum of every byte of an output in order (a listing, an exported file).
class ByteChecksum {
 public:
  void put(std::string_view bytes) {
    for (const char c : bytes)
      result_.checksum = result_.checksum * 131 + static_cast<unsigned char>(c);
    result_.count += bytes.size();
  }
  const ResultSink& result() const { return result_; }

 private:
  ResultSink result_;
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

// The "=" rule for one value against fields of one width, a word at a time: masked eight-byte
// compares, the last word ending at the field's end.
class Prefix {
 public:
  Prefix(std::string_view value, std::size_t width);
  bool operator()(const char* field) const {
    for (int i = 0; i < count_; ++i) {
      if ((load(field + words_[i].at) & words_[i].mask) != words_[i].expected) return false;
    }
    return true;
  }

 private:
  static std::uint64_t load(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  struct Word {
    std::size_t at = 0;
    std::uint64_t mask = 0, expected = 0;
  };
  Word words_[4];
  int count_ = 0;
};

// Opens and maps `table` and counts its live records and those whose TYPE matches each of
// `types`, in `parts` parts at once (each but the first on a thread of its own) when the table
// holds 65536 records or more, as the engine splits its counting pass; in one part otherwise.
TypeCounts countTypesMapped(const std::filesystem::path& table,
                            std::span<const std::string_view> types, unsigned parts);

// A picker's list kept in space made beforehand: the titles without their trailing blanks one
// after the other, the end of each and its record number.
class TitleArrays {
 public:
  // Makes room, outside any timing, and touches it so no page is first met inside it.
  void reserve(std::size_t titles, std::size_t bytes);
  void clear() { count_ = used_ = 0; }
  void add(std::string_view title, std::uint32_t record);
  std::size_t size() const { return count_; }
  // The titles in order, as a sink.
  ResultSink result() const;

 private:
  std::vector<char> bytes_;
  std::vector<std::uint32_t> ends_, records_;
  std::size_t count_ = 0, used_ = 0;
};

// `text` without its trailing blanks, taken off eight at a time.
std::string_view withoutTrailingBlanks(std::string_view text);

// The picker's list of one type: the run of the type index's keys that match `type`, each
// record's title fetched from the mapped table ahead of its turn.
void titlesOfType(const HeldCatalog& held, std::string_view type, TitleArrays& out);

// The picker's list of every title: the title index's keys in order (its keys are the titles),
// the deleted records left out.
void titlesInOrder(const HeldCatalog& held, TitleArrays& out);

}  // namespace folian::bench
