/*
 * Counts types and collects titles with direct loops over a mapped table or a held catalog.
 * Counting splits the table's records among threads and adds up their separate results. The title
 * loops walk an index and pack what they find into TitleArrays, which must have been given enough
 * room beforehand and can afterwards turn its contents into a result for comparison.
 */
#include "reference_loops.h"

#include <algorithm>
#include <future>
#include <stdexcept>

namespace folian::bench {

namespace {

// As the engine's counting pass: a table of fewer records is passed in one part.
constexpr std::uint32_t kFewestRecordsToSplit = 65536;

}  // namespace

Prefix::Prefix(std::string_view value, std::size_t width) {
  if (width < 8 || value.size() > width || value.size() > 32) {
    throw std::runtime_error("unsupported field width");
  }
  std::string expected(width, '\0'), mask(width, '\0');
  value.copy(expected.data(), value.size());
  std::memset(mask.data(), 0xFF, value.size());
  for (std::size_t at = 0; at < value.size(); at += 8) {
    // The last word is moved back so that its load stays inside the field. With width 10 and a
    // 9-byte value, the words start at 0 and 2; the second covers bytes 2 to 9, and its mask
    // leaves out byte 9.
    const std::size_t start = std::min(at, width - 8);
    words_[count_++] = {start, load(mask.data() + start), load(expected.data() + start)};
  }
}

TypeCounts countTypesMapped(const std::filesystem::path& table,
                            std::span<const std::string_view> types, unsigned parts) {
  const MappedTable file(table);
  const RawDbfLayout& layout = file.layout();
  if (layout.records < kFewestRecordsToSplit) parts = 1;
  const RawField& type = layout.field("TYPE");
  std::vector<Prefix> prefixes;
  for (std::string_view t : types) prefixes.emplace_back(t, type.width);

  const auto countPart = [&](std::uint32_t first, std::uint32_t end) {
    TypeCounts counts;
    counts.perType.assign(types.size(), 0);
    const char* record = file.record(first + 1);
    for (std::uint32_t r = first; r < end; ++r, record += layout.recordLength) {
      // A deleted record counts neither in the total nor under a type.
      if (record[0] == '*') continue;
      ++counts.total;
      const char* value = record + 1 + type.offset;
      for (std::size_t i = 0; i < prefixes.size(); ++i) counts.perType[i] += prefixes[i](value);
    }
    return counts;
  };
  const auto bound = [&](unsigned part) {
    // The product is taken in 64 bits so that it cannot overflow. Neighbouring parts share a
    // bound, so no record is missed or counted twice: 100000 records in 3 parts split at 33333 and
    // 66666.
    return static_cast<std::uint32_t>(std::uint64_t{layout.records} * part / parts);
  };
  std::vector<std::future<TypeCounts>> others;
  for (unsigned part = 1; part < parts; ++part) {
    others.push_back(std::async(std::launch::async, countPart, bound(part), bound(part + 1)));
  }
  // The calling thread takes the first part itself, so `parts` needs one thread fewer.
  TypeCounts counts = countPart(0, bound(1));
  for (std::future<TypeCounts>& other : others) {
    const TypeCounts part = other.get();
    counts.total += part.total;
    for (std::size_t i = 0; i < types.size(); ++i) counts.perType[i] += part.perType[i];
  }
  return counts;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t size = text.size();
  // Whole words of blanks go first, then single ones: 20 characters in a 64-byte field shrink by
  // five words to 24, then by four bytes to 20. An all-blank text becomes empty.
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + size - 8, 8);
    if (word != kEightBlanks) break;
    size -= 8;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

void TitleArrays::reserve(std::size_t titles, std::size_t bytes) {
  // assign writes every element, so the memory is already touched before add() fills it.
  bytes_.assign(bytes, '\0');
  ends_.assign(titles, 0);
  records_.assign(titles, 0);
  clear();
}

void TitleArrays::add(std::string_view title, std::uint32_t record) {
  title = withoutTrailingBlanks(title);
  if (count_ == records_.size() || title.size() > bytes_.size() - used_) {
    throw std::runtime_error("a list of titles outgrew the space made for it");
  }
  std::memcpy(bytes_.data() + used_, title.data(), title.size());
  used_ += title.size();
  // Only ends are stored, as each title begins where the one before it ended: "AB" and "CDE" give
  // 2 and 5.
  ends_[count_] = static_cast<std::uint32_t>(used_);
  records_[count_++] = record;
}

ResultSink TitleArrays::result() const {
  ResultSink sink;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    sink.add(std::string_view(bytes_.data() + begin, ends_[i] - begin));
    begin = ends_[i];
  }
  return sink;
}

void titlesOfType(const HeldCatalog& held, std::string_view type, TitleArrays& out) {
  const RawField& title = held.layout().field("TITLE");
  // The test reads index keys, so it is built for the key's size rather than the field's width.
  const Prefix matches(type, held.typeIndex().keySize());
  NtxWalk walk(held.typeIndex());
  walk.seek(type);
  walkFetching(
      held, walk, 1 + title.offset, title.width,
      [&](std::string_view key) { return matches(key.data()); },
      [&](std::uint32_t record) {
        out.add(std::string_view(held.record(record) + 1 + title.offset, title.width), record);
      });
}

void titlesInOrder(const HeldCatalog& held, TitleArrays& out) {
  for (NtxWalk walk(held.titleIndex()); walk.valid(); walk.next()) {
    const std::uint32_t record = walk.record();
    // The title comes from the index key itself; the record number serves the deletion test and is
    // stored with it.
    if (!held.deleted(record)) out.add(walk.key(), record);
  }
}

}  // namespace folian::bench
