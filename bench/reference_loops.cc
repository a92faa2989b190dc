/*
 * Runs each benchmark job as a bare loop over the file bytes and feeds the results to a sink or a
 * counter. The table jobs open the file, read its layout once, look up the fields they need and
 * let forEachRecord push every record through a lambda. That lambda skips deleted records and
 * either tests TYPE with a prebuilt Prefix or collects TITLE keys. The index job loads the whole
 * file and recurses over its pages. Views handed to a sink point into a reused or temporary
 * buffer, so they hold only during the call.
 */
#include "reference_loops.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "raw_dbf.h"

namespace folian::bench {

namespace {

constexpr std::size_t kRecordsPerRead = 4096;
// A page reference must leave this many bytes before the end of the file, or walkPage rejects it.
constexpr std::size_t kIndexPage = 1024;
constexpr std::size_t kAlignment = 4096;

// A buffer aligned to a page, for reads straight into it.
class AlignedBuffer {
 public:
  // aligned_alloc wants a size that is a multiple of the alignment, so 5000 bytes become 8192.
  // size() still gives the 5000 asked for, which walkIndexInOrder relies on as the file's length.
  explicit AlignedBuffer(std::size_t size)
      : data_(static_cast<char*>(std::aligned_alloc(kAlignment, roundUp(size)))), size_(size) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~AlignedBuffer() { std::free(data_); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  char* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  static std::size_t roundUp(std::size_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
  }
  char* data_;
  std::size_t size_;
};

// Calls fn(record bytes, record number) for every record of the table, reading it in blocks of
// whole records into one aligned buffer.
template <typename Fn>
void forEachRecord(const Fd& fd, const RawDbfLayout& layout, Fn&& fn) {
  // The buffer holds at most one block and never less than one record, so an empty table still
  // gets a valid size while the loop below does not run.
  AlignedBuffer block(
      static_cast<std::size_t>(layout.recordLength) *
      std::max<std::size_t>(1, std::min<std::size_t>(kRecordsPerRead, layout.records)));
  std::uint64_t offset = layout.headerLength;
  std::uint32_t record = 1;
  while (record <= layout.records) {
    // The last block shrinks to what is left: 10000 records are read as 4096, 4096 and 1808.
    // Asking for whole records keeps each one in a single piece within the buffer.
    const std::size_t want =
        std::min<std::uint64_t>(kRecordsPerRead, layout.records - record + 1) * layout.recordLength;
    const std::size_t got = fd.readAt(offset, block.data(), want);
    if (got != want) throw std::runtime_error(fd.path().string() + ": the table ends early");
    const char* at = block.data();
    for (const char* end = at + got; at < end; at += layout.recordLength) fn(at, record++);
    offset += got;
  }
}

// The "=" rule for one value against fields of one width, a word at a time (the same trick the
// fastest hand-written loop would use): masked eight-byte compares, the last word ending at the
// field's end.
class Prefix {
 public:
  // A width below 8 is refused because each load takes eight bytes and must stay inside the field.
  // For an 18-character value in a field of 20, the words start at 0, 8 and 12; the one at 12
  // overlaps its neighbour and masks out bytes 18 and 19. An empty value makes no words and so
  // matches every field.
  Prefix(std::string_view value, std::size_t width) {
    if (width < 8 || value.size() > width) throw std::runtime_error("unsupported field width");
    std::string expected(width, '\0'), mask(width, '\0');
    value.copy(expected.data(), value.size());
    std::memset(mask.data(), 0xFF, value.size());
    for (std::size_t at = 0; at < value.size(); at += 8) {
      const std::size_t start = std::min(at, width - 8);
      words_[count_++] = {start, load(mask.data() + start), load(expected.data() + start)};
    }
  }
  bool operator()(const char* field) const {
    for (int i = 0; i < count_; ++i) {
      if ((load(field + words_[i].at) & words_[i].mask) != words_[i].expected) return false;
    }
    return true;
  }

 private:
  // memcpy allows a load from any address, as fields have no alignment. Mask, expected value and
  // field all load the same way, so the host's byte order does not affect the comparison.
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

// Assembles the number from single bytes, low byte first, so neither alignment nor the host's byte
// order matters.
std::uint32_t readU16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t readU32(const unsigned char* p) {
  // The top byte is widened to unsigned before its shift, since a byte of 80h or more would not
  // fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

TypeCounts countTypesOnePass(const std::filesystem::path& table,
                             std::span<const std::string_view> types) {
  const Fd fd(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  const RawField& type = layout.field("TYPE");
  std::vector<Prefix> prefixes;
  for (std::string_view t : types) prefixes.emplace_back(t, type.width);
  TypeCounts counts;
  counts.perType.assign(types.size(), 0);
  forEachRecord(fd, layout, [&](const char* record, std::uint32_t) {
    if (record[0] == '*') return;
    ++counts.total;
    const char* value = record + 1 + type.offset;
    // A record adds to each type it starts with, so when one type is a prefix of another both
    // counts grow, and perType need not sum to total.
    for (std::size_t i = 0; i < prefixes.size(); ++i) counts.perType[i] += prefixes[i](value);
  });
  return counts;
}

void titlesOfTypeOnePass(const std::filesystem::path& table, std::string_view wanted,
                         ResultSink& sink) {
  const Fd fd(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  const RawField& type = layout.field("TYPE");
  const RawField& title = layout.field("TITLE");
  const Prefix matches(wanted, type.width);
  forEachRecord(fd, layout, [&](const char* record, std::uint32_t) {
    if (record[0] != '*' && matches(record + 1 + type.offset)) {
      sink.add(std::string_view(record + 1 + title.offset, title.width));
    }
  });
}

namespace {

// Visits a page in order: the child left of each key comes before the key, and the slot after the
// last key holds only a child. With two keys the sequence is child 0, key 0, child 1, key 1, child
// 2. A child of 0 means there is no subtree, while 0 as the page itself is an error.
void walkPage(const unsigned char* file, std::size_t size, std::uint32_t page, std::size_t keySize,
              ResultSink& sink) {
  if (page == 0 || page + kIndexPage > size) throw std::runtime_error("bad page reference");
  const unsigned char* p = file + page;
  const std::size_t count = readU16(p);
  for (std::size_t i = 0; i <= count; ++i) {
    const unsigned char* item = p + readU16(p + 2 + 2 * i);
    const std::uint32_t child = readU32(item);
    if (child != 0) walkPage(file, size, child, keySize, sink);
    if (i < count) sink.add(std::string_view(reinterpret_cast<const char*>(item) + 8, keySize));
  }
}

}  // namespace

void walkIndexInOrder(const std::filesystem::path& index, ResultSink& sink) {
  const Fd fd(index, O_RDONLY);
  const std::uint64_t size = std::filesystem::file_size(index);
  AlignedBuffer bytes(static_cast<std::size_t>(size));
  if (fd.readAt(0, bytes.data(), bytes.size()) != size) {
    throw std::runtime_error(index.string() + ": shorter than it was");
  }
  const auto* file = reinterpret_cast<const unsigned char*>(bytes.data());
  // The root page's offset comes from byte 4 of the header and the key length from byte 14.
  walkPage(file, bytes.size(), readU32(file + 4), readU16(file + 14), sink);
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
  // Records go behind the space for the header, which is written last because the count of kept
  // records is known only after the pass.
  std::uint64_t written = layout.headerLength;
  std::uint32_t kept = 0;
  forEachRecord(in, layout, [&](const char* record, std::uint32_t number) {
    if (number == dropRecord || record[0] == '*') return;
    pending.append(record, layout.recordLength);
    TitleKey key{};
    std::memcpy(key.key, record + 1 + title.offset, title.width);
    // Kept records are numbered anew from 1, as they stand in the copy: dropping record 3 makes
    // the old record 4 the new 3.
    key.record = ++kept;
    keys.push_back(key);
    // Writes out when one more record would not fit, so the append never has to reallocate.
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

  // Equal titles fall back to the record number, which makes the order fully determined although
  // std::sort is not stable.
  std::sort(keys.begin(), keys.end(), [&](const TitleKey& a, const TitleKey& b) {
    const int order = std::memcmp(a.key, b.key, title.width);
    return order != 0 ? order < 0 : a.record < b.record;
  });
  return keys.size();
}

}  // namespace folian::bench
