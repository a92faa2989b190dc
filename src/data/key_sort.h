#pragma once

// The keys of an index to be built, gathered from the records and sorted into index order: a
// pack and a rebuild hand them to NtxIndex::buildFrom.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <variant>
#include <vector>

#include "data/ascii.h"
#include "data/dbf.h"
#include "data/dbf_format.h"
#include "data/env.h"
#include "data/ntx.h"

namespace folian::data {

// The keys of one field with their positions, each in an item of a fixed size (the key padded
// with zeros to kWidth bytes, which every key shares, so they order as the keys do), sorted in
// place: a sort that moves whole items through memory in order beats one that reaches for keys
// kept elsewhere.
//
// Items come in chunks. A full chunk is sorted on a thread of its own while the records that
// follow are read (one such thread at a time), so most of the sorting is done by the time the
// last record is in; the sorted chunks are then merged as the entries are handed out. Keys of
// a few values (a type field: told by the first chunk) are put in order by counting instead.
template <std::size_t kWidth>
class KeyItems {
 public:
  KeyItems(std::size_t width, Env& env) : width_(width), env_(&env) {}
  KeyItems(KeyItems&&) noexcept = default;
  // A sort still running reads the items: it ends first.
  ~KeyItems() { waitForSorter(); }

  // The number of records to come, so no chunk grows past what they need.
  void reserve(std::size_t records) { expected_ = records; }

  // The key of the next record; `upper` sets a-z in upper case.
  void add(const char* key, bool upper) {
    if (chunks_.empty() || chunks_.back().size() == kChunkItems) newChunk();
    Item& item = chunks_.back().emplace_back();
    std::memcpy(item.key, key, width_);
    if (upper) {
      for (std::size_t i = 0; i < width_; ++i) item.key[i] = upperAscii(item.key[i]);
    }
    item.position = static_cast<std::uint32_t>(++added_);
  }

  // Every key is in: the last chunk goes to the sorting thread too.
  void finish() {
    if (!chunks_.empty() && sortedChunks_ < chunks_.size()) handOver();
  }

  // Into (key, record) order, records numbered from 1 in the order they were added.
  void sort() {
    waitForSorter();
    if (sortedChunks_ == 0 && sortFewDistinct()) return;
    for (; sortedChunks_ < chunks_.size(); ++sortedChunks_) sortChunk(chunks_[sortedChunks_]);
    heads_.clear();
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      if (!chunks_[c].empty()) heads_.push_back({c, 0});
    }
    std::make_heap(heads_.begin(), heads_.end(), laterHead());
  }

  // The next entry in order, false after the last.
  bool next(NtxIndex::EntryView& entry) {
    if (heads_.empty()) return false;
    std::pop_heap(heads_.begin(), heads_.end(), laterHead());
    Head& head = heads_.back();
    const Item& item = chunks_[head.chunk][head.at];
    entry = {std::string_view(item.key, width_), item.position};
    if (++head.at < chunks_[head.chunk].size()) {
      std::push_heap(heads_.begin(), heads_.end(), laterHead());
    } else {
      heads_.pop_back();
    }
    return true;
  }

 private:
  static constexpr std::size_t kChunkItems = std::size_t{1} << 18;

  struct Item {
    char key[kWidth] = {};
    std::uint32_t position = 0;
  };
  static bool before(const Item& a, const Item& b) {
    const int order = std::memcmp(a.key, b.key, kWidth);
    return order != 0 ? order < 0 : a.position < b.position;
  }
  static void sortChunk(std::vector<Item>& chunk) { std::sort(chunk.begin(), chunk.end(), before); }

  // Where the merge stands in one sorted chunk.
  struct Head {
    std::size_t chunk;
    std::size_t at;
  };
  // The heap's order: the head whose item comes first is on top.
  auto laterHead() const {
    return [this](const Head& a, const Head& b) {
      return before(chunks_[b.chunk][b.at], chunks_[a.chunk][a.at]);
    };
  }

  void newChunk() {
    if (!chunks_.empty()) handOver();
    const std::size_t left = expected_ > added_ ? expected_ - added_ : 1;
    chunks_.emplace_back().reserve(std::min(kChunkItems, left));
  }

  // Hands the last chunk to the sorting thread, unless the keys look like a few values.
  void handOver() {
    if (chunks_.size() == 1) fewValues_ = countValues(chunks_.front()) <= kMostValues;
    if (fewValues_) return;
    waitForSorter();
    for (; sortedChunks_ + 1 < chunks_.size(); ++sortedChunks_) sortChunk(chunks_[sortedChunks_]);
    Item* begin = chunks_.back().data();
    Item* end = begin + chunks_.back().size();
    sorter_ = env_->startThread([begin, end] { std::sort(begin, end, before); });
    ++sortedChunks_;
  }

  void waitForSorter() {
    if (sorter_.valid()) sorter_.wait();
  }

  static constexpr std::size_t kMostValues = 64;

  // The distinct keys of `chunk`, counted up to one more than kMostValues.
  static std::size_t countValues(const std::vector<Item>& chunk) {
    std::vector<const char*> values;
    for (const Item& item : chunk) {
      if (!values.empty() && std::memcmp(values.back(), item.key, kWidth) == 0) continue;
      if (std::none_of(values.begin(), values.end(), [&](const char* value) {
            return std::memcmp(value, item.key, kWidth) == 0;
          })) {
        values.push_back(item.key);
        if (values.size() > kMostValues) break;
      }
    }
    return values.size();
  }

  // Where the keys take only a few values, a counting sort by value, which keeps the records of
  // one value in the order they came; the items end in one chunk. False, doing nothing, with
  // more values.
  bool sortFewDistinct() {
    std::vector<const char*> values;
    std::vector<std::uint8_t> valueOf(added_);
    std::size_t last = 0, i = 0;
    for (const std::vector<Item>& chunk : chunks_) {
      for (const Item& item : chunk) {
        if (last >= values.size() || std::memcmp(values[last], item.key, kWidth) != 0) {
          last = 0;
          while (last < values.size() && std::memcmp(values[last], item.key, kWidth) != 0) ++last;
          if (last == values.size()) {
            if (values.size() == kMostValues) return false;
            values.push_back(item.key);
          }
        }
        valueOf[i++] = static_cast<std::uint8_t>(last);
      }
    }
    std::vector<std::size_t> byValue(values.size());
    for (std::size_t v = 0; v < values.size(); ++v) byValue[v] = v;
    std::sort(byValue.begin(), byValue.end(), [&](std::size_t a, std::size_t b) {
      return std::memcmp(values[a], values[b], kWidth) < 0;
    });
    std::vector<std::uint8_t> rank(values.size());
    for (std::size_t r = 0; r < byValue.size(); ++r)
      rank[byValue[r]] = static_cast<std::uint8_t>(r);
    std::vector<std::size_t> place(values.size() + 1, 0);
    for (std::uint8_t v : valueOf) ++place[rank[v] + 1u];
    for (std::size_t r = 1; r < place.size(); ++r) place[r] += place[r - 1];
    std::vector<Item> sorted(added_);
    i = 0;
    for (const std::vector<Item>& chunk : chunks_) {
      for (const Item& item : chunk) sorted[place[rank[valueOf[i++]]]++] = item;
    }
    chunks_.clear();
    chunks_.push_back(std::move(sorted));
    sortedChunks_ = 1;
    heads_.clear();
    if (!chunks_.front().empty()) heads_.push_back({0, 0});
    return true;
  }

  std::size_t width_;
  Env* env_;
  std::size_t expected_ = 0, added_ = 0;
  std::vector<std::vector<Item>> chunks_;
  std::size_t sortedChunks_ = 0;  // chunks sorted or being sorted, from the first
  bool fewValues_ = false;
  std::future<void> sorter_;
  std::vector<Head> heads_;  // a heap: the next item of each chunk with items left
};

// The keys of one field, one per record, sorted into index order on demand.
class KeyRun {
 public:
  KeyRun(const DbfField& field, bool upper, Env& env)
      : field_(field),
        upper_(upper),
        items_(itemsFor(static_cast<std::size_t>(field.length), env)) {}

  void reserve(std::size_t records) {
    std::visit([&](auto& items) { items.reserve(records); }, items_);
  }
  void add(const char* record) {
    std::visit([&](auto& items) { items.add(record + field_.offset, upper_); }, items_);
  }
  // Every record is in.
  void finish() {
    std::visit([](auto& items) { items.finish(); }, items_);
  }

  // Entries in (key, record) order; records are numbered in the order they were added.
  std::function<bool(NtxIndex::EntryView&)> sorted() {
    std::visit([](auto& items) { items.sort(); }, items_);
    return [this](NtxIndex::EntryView& entry) {
      return std::visit([&](auto& items) { return items.next(entry); }, items_);
    };
  }

  const DbfField& field() const { return field_; }

 private:
  using Items = std::variant<KeyItems<16>, KeyItems<32>, KeyItems<64>, KeyItems<128>,
                             KeyItems<dbf::kMaxCharacterLength>>;

  static Items itemsFor(std::size_t width, Env& env) {
    if (width <= 16) return KeyItems<16>(width, env);
    if (width <= 32) return KeyItems<32>(width, env);
    if (width <= 64) return KeyItems<64>(width, env);
    if (width <= 128) return KeyItems<128>(width, env);
    return KeyItems<dbf::kMaxCharacterLength>(width, env);
  }

  const DbfField& field_;
  bool upper_;
  Items items_;
};

}  // namespace folian::data
