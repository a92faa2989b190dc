#include "reference_loops.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "raw_dbf.h"

namespace folian::bench {

namespace {

constexpr std::size_t kRecordsPerRead = 4096;
constexpr std::size_t kIndexPage = 1024;
constexpr std::size_t kPagesPerRead = 1024;

// Calls fn(record bytes, record number) for every record of the table, reading it in blocks of
// whole records.
template <typename Fn>
void forEachRecord(const Fd& fd, const RawDbfLayout& layout, Fn&& fn) {
  std::string block(static_cast<std::size_t>(layout.recordLength) * kRecordsPerRead, '\0');
  std::uint64_t offset = layout.headerLength;
  std::uint32_t record = 1;
  while (record <= layout.records) {
    const std::size_t want =
        std::min<std::uint64_t>(kRecordsPerRead, layout.records - record + 1) * layout.recordLength;
    const std::size_t got = fd.readAt(offset, block.data(), want);
    if (got != want) throw std::runtime_error(fd.path().string() + ": the table ends early");
    for (std::size_t at = 0; at < got; at += layout.recordLength) fn(block.data() + at, record++);
    offset += got;
  }
}

bool prefixMatches(const char* field, std::size_t width, std::string_view value) {
  return value.size() <= width && std::memcmp(field, value.data(), value.size()) == 0;
}

std::uint32_t readU16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}

}  // namespace

TypeCounts countTypesOnePass(const std::filesystem::path& table,
                             std::span<const std::string_view> types) {
  const Fd fd(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  const RawField& type = layout.field("TYPE");
  TypeCounts counts;
  counts.perType.assign(types.size(), 0);
  forEachRecord(fd, layout, [&](const char* record, std::uint32_t) {
    if (record[0] == '*') return;
    ++counts.total;
    const char* value = record + 1 + type.offset;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (prefixMatches(value, type.width, types[i])) ++counts.perType[i];
    }
  });
  return counts;
}

void titlesOfTypeOnePass(const std::filesystem::path& table, std::string_view wanted,
                         ResultSink& sink) {
  const Fd fd(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  const RawField& type = layout.field("TYPE");
  const RawField& title = layout.field("TITLE");
  forEachRecord(fd, layout, [&](const char* record, std::uint32_t) {
    if (record[0] != '*' && prefixMatches(record + 1 + type.offset, type.width, wanted)) {
      sink.add(std::string_view(record + 1 + title.offset, title.width));
    }
  });
}

void walkIndexPages(const std::filesystem::path& index, ResultSink& sink) {
  const Fd fd(index, O_RDONLY);
  unsigned char header[kIndexPage];
  if (fd.readAt(0, header, sizeof header) != sizeof header) {
    throw std::runtime_error(index.string() + ": shorter than an index header");
  }
  const std::size_t keySize = readU16(header + 14);
  const std::size_t maxItem = readU16(header + 18);
  std::string block(kIndexPage * kPagesPerRead, '\0');
  std::uint64_t offset = kIndexPage;
  for (;;) {
    const std::size_t got = fd.readAt(offset, block.data(), block.size());
    for (std::size_t page = 0; page + kIndexPage <= got; page += kIndexPage) {
      const auto* p = reinterpret_cast<const unsigned char*>(block.data() + page);
      const std::size_t count = std::min<std::size_t>(readU16(p), maxItem);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t item = readU16(p + 2 + 2 * i);
        if (item + 8 + keySize > kIndexPage) continue;
        sink.add(std::string_view(reinterpret_cast<const char*>(p) + item + 8, keySize));
      }
    }
    if (got < block.size()) break;
    offset += got;
  }
}

std::uint64_t copyAndSortTitles(const std::filesystem::path& table,
                                const std::filesystem::path& copy, std::uint32_t dropRecord,
                                bool durable) {
  const Fd in(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(in);
  const RawField& title = layout.field("TITLE");
  const Fd out(copy, O_WRONLY | O_CREAT | O_TRUNC);

  struct TitleKey {
    char key[64];
    std::uint32_t record;
  };
  if (title.width > sizeof(TitleKey::key)) {
    throw std::runtime_error(table.string() + ": TITLE is wider than 64 characters");
  }
  std::vector<TitleKey> keys;
  keys.reserve(layout.records);
  std::string pending;
  pending.reserve(static_cast<std::size_t>(layout.recordLength) * kRecordsPerRead);
  std::uint64_t written = layout.headerLength;
  std::uint32_t kept = 0;
  forEachRecord(in, layout, [&](const char* record, std::uint32_t number) {
    if (number == dropRecord || record[0] == '*') return;
    pending.append(record, layout.recordLength);
    TitleKey key{};
    std::memcpy(key.key, record + 1 + title.offset, title.width);
    key.record = ++kept;
    keys.push_back(key);
    if (pending.size() + layout.recordLength > pending.capacity()) {
      out.writeAt(written, pending.data(), pending.size());
      written += pending.size();
      pending.clear();
    }
  });
  pending += '\x1a';
  out.writeAt(written, pending.data(), pending.size());
  const std::string header = rawDbfHeader(layout.fields, kept);
  out.writeAt(0, header.data(), header.size());
  if (durable) out.sync();

  std::sort(keys.begin(), keys.end(), [&](const TitleKey& a, const TitleKey& b) {
    const int order = std::memcmp(a.key, b.key, title.width);
    return order != 0 ? order < 0 : a.record < b.record;
  });
  return keys.size();
}

}  // namespace folian::bench
