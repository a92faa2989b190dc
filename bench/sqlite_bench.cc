// The same operations on the same rows in SQLite (WAL, indexes on type and title). The
// connection is opened outside the timed loop, as a program keeps it open; each operation runs
// only the statements its job needs. The append, the replace and the pack run with
// synchronous=FULL, as durable as ours; the append and the replace also with it OFF.
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "sqlite_db.h"

namespace folian::bench {

namespace {

// Every round starts again from zeroed counts, so what is reported after the loop is the last
// round's result, not a sum over rounds.
void countSqlite(benchmark::State& state, const DatasetFiles& files) {
  TypeCounts counts;
  const auto& types = catalog::regularCatalog().types;
  SqliteDb db(files.sqlite());
  SqliteStatement byType(db.get(), "SELECT type, COUNT(*) FROM regular GROUP BY type");
  for (auto _ : state) {
    counts.perType.assign(types.size(), 0);
    counts.total = 0;
    while (byType.step()) {
      const auto n = static_cast<std::uint64_t>(byType.columnInt(1));
      counts.total += n;
      // SQLite returns one row for each distinct stored type, and its count goes to every listed
      // type it begins with. The total takes each group once, whether it matches no listed type,
      // one or several.
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (byType.columnText(0).starts_with(types[i].value)) counts.perType[i] += n;
      }
    }
    byType.reset();
    benchmark::DoNotOptimize(counts);
  }
  reportResult(state, counts.asResult());
}

// Times the lookup of a single row of kMiddleType through a statement prepared once. In an index
// on type, SQLite keeps equal keys in rowid order.
void locateSqlite(benchmark::State& state, const DatasetFiles& files) {
  std::int64_t found = 0;
  SqliteDb db(files.sqlite());
  SqliteStatement first(db.get(), "SELECT rowid FROM regular WHERE type = ? ORDER BY type LIMIT 1");
  for (auto _ : state) {
    first.bindText(1, kMiddleType);
    // Rowids here are counted from 1, so 0 can stand for no match.
    found = first.step() ? first.columnInt(0) : 0;
    first.reset();
    benchmark::DoNotOptimize(found);
  }
  ResultSink sink;
  // The row number travels in the count and the checksum stays 0, so sides are compared by which
  // record they found.
  sink.count = static_cast<std::uint64_t>(found);
  reportResult(state, sink);
}

// Each statement its own transaction (autocommit); `synchronous` FULL makes each commit durable
// (the WAL synced), OFF leaves the syncs out.
void appendSqlite(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                  std::string_view synchronous) {
  // The inserts go into a copy, so the dataset's own database keeps its row count for the other
  // benchmarks.
  const DatasetFiles copy = copySqlite(files, context.scratch("append-sqlite"));
  std::vector<CatalogRecord> records;
  RecordGenerator generator(7);
  // Made before the loop, so generating records is not part of the timing.
  for (int i = 0; i < 1024; ++i) records.push_back(generator.next());
  {
    // The connection and its statement live in this block so that both are closed, the statement
    // first, before the folder is deleted below.
    SqliteDb db(copy.sqlite());
    // Needed even for FULL, because SqliteDb opens with synchronous=OFF.
    db.exec("PRAGMA synchronous=" + std::string(synchronous));
    SqliteStatement insert(db.get(), "INSERT INTO regular VALUES(?, ?, ?, ?, ?, ?)");
    std::size_t next = 0;
    for (auto _ : state) {
      // The records are used in turn: the append with next = 1024 takes record 0 again.
      const CatalogRecord& r = records[next++ % records.size()];
      insert.bindText(1, r.title);
      insert.bindText(2, r.author);
      insert.bindText(3, r.type);
      insert.bindText(4, r.desc);
      insert.bindText(5, r.loc);
      insert.bindText(6, r.com);
      insert.step();
      insert.reset();
    }
  }
  std::filesystem::remove_all(copy.directory);
}

// Each round gives one random row a new title, which also moves its key in the title index. Title
// and row are picked with the clock stopped.
void replaceSqlite(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                   std::string_view synchronous) {
  const DatasetFiles copy = copySqlite(files, context.scratch("replace-sqlite"));
  RecordGenerator generator(11);
  Random random(13);
  {
    SqliteDb db(copy.sqlite());
    db.exec("PRAGMA synchronous=" + std::string(synchronous));
    SqliteStatement update(db.get(), "UPDATE regular SET title = ? WHERE rowid = ?");
    for (auto _ : state) {
      state.PauseTiming();
      const std::string title = generator.nextTitle();
      // Shifts a draw counted from 0 to rowids counted from 1: a draw of 0 changes row 1.
      const auto row = static_cast<std::int64_t>(1 + random.below(files.records));
      state.ResumeTiming();
      update.bindText(1, title);
      update.bindInt(2, row);
      update.step();
      update.reset();
    }
  }
  std::filesystem::remove_all(copy.directory);
}

// Each round deletes a row and rewrites the file, so it needs a fresh copy, made with the clock
// stopped. The delete, the VACUUM and the closing of the connection are timed.
void packSqlite(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path scratch = context.scratch("pack-sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    const DatasetFiles copy = copySqlite(files, scratch);
    auto db = std::make_unique<SqliteDb>(copy.sqlite());
    db->exec("PRAGMA synchronous=FULL");
    state.ResumeTiming();
    {
      // The block finalizes the statement before the VACUUM, which SQLite refuses while a
      // statement is still running, and before the connection closes.
      SqliteStatement remove(db->get(), "DELETE FROM regular WHERE rowid = ?");
      // A row in the middle: with 1,000 records, row 501.
      remove.bindInt(1, static_cast<std::int64_t>(files.records / 2 + 1));
      remove.step();
    }
    db->exec("VACUUM");
    // Closed while the clock runs, because closing the last connection of a WAL database moves
    // what is left in the log into the database file.
    db.reset();
    state.PauseTiming();
    // A new connection counts the rows as they were left on disk; exactly one must be gone.
    SqliteDb check(copy.sqlite());
    if (static_cast<std::uint64_t>(check.queryInt("SELECT COUNT(*) FROM regular")) !=
        files.records - 1) {
      throw std::runtime_error("the SQLite pack left the wrong number of rows");
    }
    state.ResumeTiming();
  }
  std::filesystem::remove_all(scratch);
}

void typeTitlesSqlite(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  SqliteDb db(files.sqlite());
  // The sink's checksum depends on order, so the order is fixed: with one type selected, it is
  // rowid order.
  SqliteStatement select(db.get(), "SELECT title FROM regular WHERE type = ? ORDER BY type, rowid");
  for (auto _ : state) {
    // Without a new sink, two rounds would report twice the titles.
    sink = ResultSink();
    select.bindText(1, kMiddleType);
    while (select.step()) sink.add(select.columnText(0));
    select.reset();
    benchmark::DoNotOptimize(sink);
  }
  reportResult(state, sink);
}

// Walks every title. Each column's text is added to the sink before the next step, since SQLite
// keeps it valid only until then.
void titleOrderSqlite(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  SqliteDb db(files.sqlite());
  // Equal titles in row order, as the title index keeps them.
  SqliteStatement select(db.get(), "SELECT title FROM regular ORDER BY title, rowid");
  for (auto _ : state) {
    sink = ResultSink();
    while (select.step()) sink.add(select.columnText(0));
    select.reset();
    benchmark::DoNotOptimize(sink);
  }
  reportResult(state, sink);
}

}  // namespace

// The runs start after this function has queued them, so each lambda holds its own copy of
// `files`, while `context` is held by reference and must outlive the plan's runs.
void planSqliteBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const std::uint64_t n = files.records;
    const auto add = [&](std::string_view op, Repeat repeat, BenchmarkPlan::Run run) {
      plan.add(op, "sqlite", n, repeat, std::move(run));
    };
    add("count", Repeat::kWholeTable, [files](benchmark::State& s) { countSqlite(s, files); });
    add("locate", Repeat::kUntilSteady, [files](benchmark::State& s) { locateSqlite(s, files); });
    // Makes four operations: append and replace with FULL, append_nosync and replace_nosync with
    // OFF. The lambdas keep only a pointer to the setting, which stays valid because it is a
    // string literal.
    for (const auto& [suffix, synchronous] : {std::pair{"", "FULL"}, {"_nosync", "OFF"}}) {
      add(std::string("append") + suffix, Repeat::kUntilSteady,
          [&context, files, synchronous](benchmark::State& s) {
            appendSqlite(s, context, files, synchronous);
          });
      add(std::string("replace") + suffix, Repeat::kUntilSteady,
          [&context, files, synchronous](benchmark::State& s) {
            replaceSqlite(s, context, files, synchronous);
          });
    }
    add("pack", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { packSqlite(s, context, files); });
    add("type_titles", Repeat::kWholeTable,
        [files](benchmark::State& s) { typeTitlesSqlite(s, files); });
    add("title_order", Repeat::kWholeTable,
        [files](benchmark::State& s) { titleOrderSqlite(s, files); });
  }
}

}  // namespace folian::bench
