// The first pass over a table's records (every deletion flag checked, every walked index's
// keys compared with the records through their digests), and the counts and locates that read
// every record, made in that pass when it has not run yet.
#include <algorithm>
#include <atomic>
#include <exception>

#include "data/compare.h"
#include "data/dbf_format.h"
#include "data/prefix_match.h"
#include "data/record_pass.h"
#include "data/table_impl.h"

namespace folian::data {

// The first pass over the records, with `visit` seeing each live record until it returns
// false (the pass itself reads on to the end).
template <typename Visit>
void Table::Impl::runPass(Visit&& visit) {
  const std::vector<const IndexFile*> walked = walkedIndexes();
  std::vector<bool> flags(dbf().recordCount(), false);
  std::uint64_t live = 0;
  bool visiting = true;
  std::vector<std::uint64_t> digests;
  passRecords(*store_->cache, dbf(), walked, digests, [&](std::uint32_t record, const char* bytes) {
    if (bytes[0] == dbf::kDeleted) {
      flags[record - 1] = true;
      return;
    }
    ++live;
    if (visiting) visiting = visit(record, bytes);
  });
  finishPass(walked, digests, std::move(flags), live);
}

// Calls visit(record, bytes) for each live record in record order until it returns false.
template <typename Visit>
void Table::Impl::scanLive(Visit&& visit) {
  requireOpen();
  if (!store_->passed) {
    runPass(visit);
    return;
  }
  store_->cache->scan([&](std::uint32_t record, const char* bytes) {
    return bytes[0] == dbf::kDeleted || visit(record, bytes);
  });
}

void Table::Impl::requirePassed() {
  requireOpen();
  if (!store_->passed) runPass([](std::uint32_t, const char*) { return false; });
}

// The first pass when it only counts, so the order it sees the records in does not matter:
// the table in chunks passed by kPassParts threads at once (the caller's and others), each
// chunk checking its flags and summing its digests and counts; the chunks are then added up. A
// fault is thrown as the pass in record order would: the first chunk's first. `walking`, the
// indexes of the open order not walked yet, are walked by the caller's thread before it takes
// chunks (their keys summed by the pass as well) and checked as open() checks them: a fault of
// theirs is thrown after the table's own faults, as open() looks for those first.
void Table::Impl::countInFirstPass(const DbfField& field, const std::vector<std::string>& values,
                                   std::vector<std::uint64_t>& counts,
                                   const std::vector<std::size_t>& walking) {
  Store& store = *store_;
  std::vector<const IndexFile*> walked = walkedIndexes();
  for (std::size_t i : walking) walked.push_back(&store.indexes()[i]);
  const ValueMatcher matcher(static_cast<std::size_t>(field.length), values);
  struct Chunk {
    std::vector<bool> flags;
    std::uint64_t live = 0;
    std::vector<std::uint64_t> digests, counts;
    std::exception_ptr fault;
  };
  const std::uint32_t count = dbf().recordCount();
  const auto bound = [&](std::uint32_t chunk) {
    return static_cast<std::uint32_t>(std::uint64_t{count} * chunk / kPassChunks);
  };
  const auto pass = [&](Chunk& chunk, std::uint32_t first, std::uint32_t last) {
    chunk.flags.assign(last - first + 1, false);
    chunk.counts.assign(values.size(), 0);
    try {
      passMappedRecords(*store.cache, first, last, dbf(), walked, chunk.digests,
                        [&](std::uint32_t record, const char* bytes) {
                          if (bytes[0] == dbf::kDeleted) {
                            chunk.flags[record - first] = true;
                            return;
                          }
                          ++chunk.live;
                          matcher.forEachMatch(bytes + field.offset,
                                               [&](std::size_t i) { ++chunk.counts[i]; });
                        });
    } catch (const DataError&) {
      chunk.fault = std::current_exception();
    }
  };
  std::vector<Chunk> chunks(kPassChunks);
  std::atomic<std::uint32_t> next{0};
  const auto takeChunks = [&] {
    for (std::uint32_t c; (c = next.fetch_add(1)) < kPassChunks;) {
      pass(chunks[c], bound(c) + 1, bound(c + 1));
    }
  };
  std::vector<std::future<void>> others;
  for (std::uint32_t part = 1; part < kPassParts; ++part) {
    others.push_back(env().startThread(takeChunks));
  }
  std::exception_ptr walkFault;
  try {
    for (std::size_t i : walking) {
      IndexFile& index = store.indexes()[i];
      index.ntx.walk();
      checkIndexEntries(index.ntx, *index.field, dbf(), index.path);
    }
  } catch (const DataError&) {
    walkFault = std::current_exception();
  }
  takeChunks();
  for (std::future<void>& other : others) other.get();
  const auto firstFault = std::find_if(chunks.begin(), chunks.end(),
                                       [](const Chunk& chunk) { return chunk.fault != nullptr; });
  if (walkFault) {
    try {
      std::rethrow_exception(walkFault);
    } catch (const DataError& error) {
      if (error.remedy() == DataError::Remedy::kRebuildIndexes && firstFault != chunks.end()) {
        std::rethrow_exception(firstFault->fault);
      }
      throw;
    }
  }
  if (firstFault != chunks.end()) std::rethrow_exception(firstFault->fault);
  std::vector<bool> flags;
  flags.reserve(count);
  std::vector<std::uint64_t> digests(walked.size(), 0);
  std::uint64_t live = 0;
  for (const Chunk& chunk : chunks) {
    flags.insert(flags.end(), chunk.flags.begin(), chunk.flags.end());
    for (std::size_t i = 0; i < digests.size(); ++i) digests[i] += chunk.digests[i];
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += chunk.counts[i];
    live += chunk.live;
  }
  finishPass(walked, digests, std::move(flags), live);
}

// The indexes whose pages have been walked: a first pass compares their keys with the records.
std::vector<const IndexFile*> Table::Impl::walkedIndexes() {
  std::vector<const IndexFile*> walked;
  for (const IndexFile& index : store_->indexes()) {
    if (index.ntx.walked()) walked.push_back(&index);
  }
  return walked;
}

// The end of a first pass: each walked index's digest checked against the table's, then the
// deletion flags and the live count it found kept.
void Table::Impl::finishPass(const std::vector<const IndexFile*>& walked,
                             const std::vector<std::uint64_t>& digests, std::vector<bool> flags,
                             std::uint64_t live) {
  for (std::size_t i = 0; i < walked.size(); ++i) checkIndexDigest(*walked[i], digests[i], dbf());
  store_->flags = std::move(flags);
  store_->live = live;
  store_->passed = true;
}

void Table::Impl::locate(std::string_view name, std::string_view value) {
  const DbfField& field = requireField(name);
  const IndexFile* order = controlling();
  if (store_->passed && order != nullptr && order->field == &field && !order->ntx.keyIsUpper()) {
    auto cursor = order->ntx.seek(value);
    current_ = 0;
    cursor_.reset();
    for (; cursor.valid() && matches(cursor.entry().key, value); cursor.next()) {
      if (!isDeleted(recordOf(*order, cursor))) {
        current_ = cursor.entry().record;
        cursor_ = cursor;
        return;
      }
    }
    return;
  }
  // One sequential pass; in index order the first match is the one with the least key, and
  // among the records of that key the first the index lists.
  std::uint32_t best = 0;
  std::string bestKey;
  scanLive([&](std::uint32_t record, const char* bytes) {
    if (!matches(std::string_view(bytes + field.offset, static_cast<std::size_t>(field.length)),
                 value)) {
      return true;
    }
    if (order == nullptr) {
      if (best == 0) best = record;
      return best == 0;
    }
    std::string key = order->keyOf(bytes);
    if (best == 0 || key < bestKey) {
      best = record;
      bestKey = std::move(key);
    }
    return true;
  });
  current_ = best;
  cursor_.reset();
  if (best != 0 && order != nullptr && !order->ntx.recordOrdered()) {
    current_ = firstListedMatch(*order, bestKey, field, value);
  }
}

// In an index whose equal keys are not in record order: the first entry of `key` whose
// record is live and matches.
std::uint32_t Table::Impl::firstListedMatch(const IndexFile& order, const std::string& key,
                                            const DbfField& field, std::string_view value) {
  for (auto cursor = order.ntx.seek(key); cursor.valid() && cursor.entry().key == key;
       cursor.next()) {
    const std::uint32_t record = recordOf(order, cursor);
    if (isDeleted(record)) continue;
    const char* bytes = store_->cache->record(record);
    if (matches(std::string_view(bytes + field.offset, static_cast<std::size_t>(field.length)),
                value)) {
      cursor_ = cursor;
      return record;
    }
  }
  return 0;
}

// An open index whose keys are the field's bytes, so a seek answers "=" on it.
const IndexFile* Table::Impl::indexOn(const DbfField& field) const {
  for (std::size_t i : order_) {
    const IndexFile& index = store_->files.indexes[i];
    if (index.field == &field && !index.ntx.keyIsUpper()) return &index;
  }
  return nullptr;
}

std::vector<std::uint64_t> Table::Impl::countEach(std::string_view name,
                                                  const std::vector<std::string>& values) {
  const DbfField& field = requireField(name);
  std::vector<std::uint64_t> counts(values.size(), 0);
  // The first pass reads every record in any case, so counting in it costs nothing more;
  // walking the index on top of it would. After it, an index on the field counts without
  // reading the table.
  const IndexFile* keyed = store_->passed ? indexOn(field) : nullptr;
  if (countsInParts()) {
    countInFirstPass(field, values, counts, {});
  } else if (keyed != nullptr) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      for (auto cursor = keyed->ntx.seek(values[i]);
           cursor.valid() && matches(cursor.entry().key, values[i]); cursor.next()) {
        if (!isDeleted(recordOf(*keyed, cursor))) ++counts[i];
      }
    }
  } else {
    const ValueMatcher matcher(static_cast<std::size_t>(field.length), values);
    scanLive([&](std::uint32_t, const char* bytes) {
      matcher.forEachMatch(bytes + field.offset, [&](std::size_t i) { ++counts[i]; });
      return true;
    });
  }
  toEof();
  return counts;
}

bool Table::Impl::countsInParts() {
  return !store_->passed && store_->cache->mapsAll() && dbf().recordCount() >= kSplitPassRecords;
}

std::vector<std::uint64_t> Table::Impl::openAndCountEach(std::string_view table,
                                                         const std::vector<std::string>& indexes,
                                                         std::string_view name,
                                                         const std::vector<std::string>& values) {
  openUnwalked(table, indexes);
  const DbfField* field = store_->files.dbf.findField(name);
  if (field == nullptr || !countsInParts()) {
    walkAndPosition();
    return countEach(name, values);
  }
  std::vector<std::size_t> walking;
  for (std::size_t i : order_) {
    if (!store_->indexes()[i].ntx.walked()) walking.push_back(i);
  }
  std::vector<std::uint64_t> counts(values.size(), 0);
  countInFirstPass(*field, values, counts, walking);
  toEof();
  return counts;
}

std::uint64_t Table::Impl::countAll() {
  requirePassed();
  toEof();
  return store_->live;
}

void Table::Impl::scanRecords(const Table::RecordRun& visit) {
  requirePassed();
  store_->cache->scanRuns(visit);
}

}  // namespace folian::data
