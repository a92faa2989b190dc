/*
 * Works out the expected result of each operation straight from the table file and checks measured
 * results against it. An accessor maps the table only when its cached member is still empty, and
 * later calls return a reference to that member. The scans share one walk over the live records.
 * The title list, the listing and the export all follow one sorted list of record numbers, so
 * whichever of them is asked for first also pays for the sort.
 */
#include "answers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "held_catalog.h"
#include "text_formats.h"

namespace folian::bench {

namespace {

// The table's records, plainly: each live record handed to visit(number, bytes) in order.
template <typename Visit>
void forEachLive(const MappedTable& table, Visit&& visit) {
  // Record numbers start at 1, so the last one equals the record count and the bound is inclusive.
  for (std::uint32_t r = 1; r <= table.records(); ++r) {
    const char* bytes = table.record(r);
    // The first byte of a DBF record is its deletion mark, and '*' means deleted.
    if (bytes[0] != '*') visit(r, bytes);
  }
}

// Packs eight bytes with the first one on top, so comparing two results as integers orders them as
// comparing the bytes would. The cast matters where char is signed: a byte of 0x80 or more would
// otherwise set every higher bit. The caller must supply eight readable bytes.
std::uint64_t bigEndian(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

const ResultSink& Answers::counts() {
  if (!counts_) {
    TypeCounts counts;
    const auto& types = catalog::regularCatalog().types;
    counts.perType.assign(types.size(), 0);
    const MappedTable table(files_.table());
    const RawField& field = table.layout().field("TYPE");
    forEachLive(table, [&](std::uint32_t, const char* record) {
      ++counts.total;
      const std::string_view type = table.field(record, field);
      // The loop does not stop at a match, because each type is tested on its own. A blank or
      // foreign type may match none and then raises only the total.
      for (std::size_t i = 0; i < types.size(); ++i)
        counts.perType[i] += type.starts_with(types[i].value);
    });
    counts_ = counts.asResult();
  }
  return *counts_;
}

const ResultSink& Answers::typeTitles() {
  if (!typeTitles_) {
    ResultSink sink;
    const MappedTable table(files_.table());
    const RawField& type = table.layout().field("TYPE");
    const RawField& title = table.layout().field("TITLE");
    forEachLive(table, [&](std::uint32_t, const char* record) {
      if (table.field(record, type).starts_with(kMiddleType)) sink.add(table.field(record, title));
    });
    // Stored only after the whole scan, so an exception on the way leaves the member empty and the
    // next call starts afresh.
    typeTitles_ = sink;
  }
  return *typeTitles_;
}

std::uint64_t Answers::titleBytes() {
  if (!titleBytes_) {
    std::uint64_t bytes = 0;
    const MappedTable table(files_.table());
    const RawField& title = table.layout().field("TITLE");
    forEachLive(table, [&](std::uint32_t, const char* record) {
      bytes += withoutTrailingBlanks(table.field(record, title)).size();
    });
    titleBytes_ = bytes;
  }
  return *titleBytes_;
}

const std::vector<std::uint32_t>& Answers::order() {
  if (order_.empty()) {
    // Sorted by the title's first sixteen bytes, then the whole title, then the record number.
    struct Item {
      std::uint64_t first, second;
      std::uint32_t record;
    };
    std::vector<Item> items;
    const MappedTable table(files_.table());
    const RawField& title = table.layout().field("TITLE");
    const auto titleOf = [&](std::uint32_t r) { return table.field(table.record(r), title); };
    forEachLive(table, [&](std::uint32_t r, const char*) {
      const std::string_view t = titleOf(r);
      // Both halves are read directly from the field, which must therefore be at least sixteen
      // bytes wide.
      items.push_back({bigEndian(t.data()), bigEndian(t.data() + 8), r});
    });
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      if (a.first != b.first) return a.first < b.first;
      if (a.second != b.second) return a.second < b.second;
      // Only titles with equal first sixteen bytes get here, for example two that begin with "THE
      // COMPLETE GUI". The others are settled by the integers without touching the mapped table.
      const int order = titleOf(a.record).compare(titleOf(b.record));
      // The record number settles equal titles, so the result is fixed although std::sort is not
      // stable.
      return order != 0 ? order < 0 : a.record < b.record;
    });
    order_.reserve(items.size());
    for (const Item& item : items) order_.push_back(item.record);
  }
  return order_;
}

const ResultSink& Answers::titleOrder() {
  if (!titleOrder_) {
    const MappedTable table(files_.table());
    const RawField& title = table.layout().field("TITLE");
    ResultSink sink;
    for (std::uint32_t r : order()) sink.add(table.field(table.record(r), title));
    titleOrder_ = sink;
  }
  return *titleOrder_;
}

const ResultSink& Answers::listing() {
  if (!listing_) {
    const MappedTable table(files_.table());
    ByteChecksum sum;
    ListingWriter<ByteChecksum> writer(table.layout(), kListingDate, sum);
    for (std::uint32_t r : order()) writer.add(table.record(r));
    writer.finish();
    listing_ = sum.result();
  }
  return *listing_;
}

const ResultSink& Answers::exportText() {
  if (!export_) {
    const MappedTable table(files_.table());
    ByteChecksum sum;
    ExportWriter<ByteChecksum> writer(table.layout(), sum);
    for (std::uint32_t r : order()) writer.add(table.record(r));
    writer.finish();
    export_ = sum.result();
  }
  return *export_;
}

void checkResult(benchmark::State& state, const ResultSink& got, const ResultSink& answer) {
  reportResult(state, got);
  if (!(got == answer)) {
    // The message gives complete checksums, while the reported counter keeps only the low 52 bits,
    // so the two may show different numbers.
    const std::string what = "result (" + std::to_string(got.count) + " items, checksum " +
                             std::to_string(got.checksum) + ") differs from the answer (" +
                             std::to_string(answer.count) + ", " + std::to_string(answer.checksum) +
                             ") computed from the table alone";
    state.SkipWithError(what.c_str());
  }
}

}  // namespace folian::bench
