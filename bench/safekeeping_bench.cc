// The trash's writes, backup and restore on the benchmark catalog:
//   trash_replace  TITLE replaced with the record's copy into the trash, in one write step
//                  (the change form's first entry), beside SQLite's UPDATE and INSERT into a
//                  history table in one transaction, synchronous=FULL (as durable);
//   backup         folian-admin backup of the catalog folder (its check runs beside it), beside
//                  'tar czf' of the same files at the same gzip level and 'sha256sum' of them;
//   restore        folian-admin restore of that backup into an empty folder (its check after),
//                  beside 'tar xzf' of the same archive and the same check of what it gave.
// The delete form's trash write is timed with the pack (engine_bench.cc).
#include <cstdlib>
#include <string>
#include <vector>

#include "admin/archive.h"
#include "admin/backup.h"
#include "admin/check.h"
#include "admin/restore.h"
#include "bench_context.h"
#include "catalog/catalog.h"
#include "catalog/trash.h"
#include "data/table.h"
#include "sqlite_db.h"

namespace folian::bench {

namespace {

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// The names of the catalog's files, as a backup takes them.
std::string catalogFileNames(const std::filesystem::path& directory) {
  std::string names;
  for (const admin::OpenedFile& file : admin::openCatalogFolderFiles(data::posixEnv(), directory)) {
    names += " " + quoted(std::filesystem::path(file.name));
  }
  return names;
}

void trashReplaceEngine(benchmark::State& state, const BenchContext& context,
                        const DatasetFiles& files) {
  const DatasetFiles copy = copyCatalog(files, context.scratch("trash-replace-engine"));
  RecordGenerator generator(11);
  Random random(13);
  {
    data::Table table(copy.directory);
    table.hold("REGULAR", {"RTYPE", "RTITLE"});
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    data::Table trash(copy.directory);
    catalog::openTrash(trash, table, catalog::regularCatalog());
    for (auto _ : state) {
      state.PauseTiming();
      table.skip(static_cast<std::int64_t>(1 + random.below(2000)));
      if (table.eof()) table.goTop();
      const std::string title = generator.nextTitle();
      state.ResumeTiming();
      catalog::changeIntoTrash(table, trash, catalog::kTitle, title, {{2024, 5, 1}, "12:00:00"});
    }
  }
  std::filesystem::remove_all(copy.directory);
}

void trashReplaceSqlite(benchmark::State& state, const BenchContext& context,
                        const DatasetFiles& files) {
  const DatasetFiles copy = copySqlite(files, context.scratch("trash-replace-sqlite"));
  RecordGenerator generator(11);
  Random random(13);
  {
    SqliteDb db(copy.sqlite());
    db.exec(
        "CREATE TABLE IF NOT EXISTS history(title, author, type, description, loc, com, happened, "
        "on_date, at_time)");
    db.exec("PRAGMA synchronous=FULL");
    SqliteStatement begin(db.get(), "BEGIN");
    SqliteStatement keep(db.get(),
                         "INSERT INTO history SELECT title, author, type, description, loc, com, "
                         "'CHANGED', '20240501', '12:00:00' FROM regular WHERE rowid = ?");
    SqliteStatement update(db.get(), "UPDATE regular SET title = ? WHERE rowid = ?");
    SqliteStatement commit(db.get(), "COMMIT");
    for (auto _ : state) {
      state.PauseTiming();
      const std::string title = generator.nextTitle();
      const auto row = static_cast<std::int64_t>(1 + random.below(files.records));
      state.ResumeTiming();
      begin.step();
      begin.reset();
      keep.bindInt(1, row);
      keep.step();
      keep.reset();
      update.bindText(1, title);
      update.bindInt(2, row);
      update.step();
      update.reset();
      commit.step();
      commit.reset();
    }
  }
  std::filesystem::remove_all(copy.directory);
}

void backupEngine(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path out = context.scratch("backup-engine") / "catalog.tar.gz";
  for (auto _ : state) {
    // The benchmark's folder holds the Regular catalog only: check's problems are the other
    // tables missing, the same for both sides.
    benchmark::DoNotOptimize(admin::backupCatalog(files.directory, out, 1));
    state.PauseTiming();
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
}

void backupTar(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path out = context.scratch("backup-tar") / "catalog.tar.gz";
  const std::string names = catalogFileNames(files.directory);
  const std::string command = "cd " + quoted(files.directory) + " && GZIP=-" +
                              std::to_string(admin::kArchiveCompressionLevel) + " tar czf " +
                              quoted(out) + names + " && sha256sum" + names + " > /dev/null";
  for (auto _ : state) run(command);
}

// A backup of the catalog, made once for the restores.
std::filesystem::path backupOnce(const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path out = context.scratch("restore-archive") / "catalog.tar.gz";
  if (!std::filesystem::exists(out)) admin::backupCatalog(files.directory, out, 1);
  return out;
}

void restoreEngine(benchmark::State& state, const BenchContext& context,
                   const DatasetFiles& files) {
  const std::filesystem::path archive = backupOnce(context, files);
  const std::filesystem::path folder = context.scratch("restore-engine") / "catalog";
  for (auto _ : state) {
    benchmark::DoNotOptimize(admin::restoreCatalog(archive, folder, {1, "bench"}));
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}

void restoreTar(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path archive = backupOnce(context, files);
  const std::filesystem::path folder = context.scratch("restore-tar") / "catalog";
  for (auto _ : state) {
    std::filesystem::create_directories(folder);
    run("tar xzf " + quoted(archive) + " -C " + quoted(folder));
    benchmark::DoNotOptimize(admin::checkCatalogs(folder));
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}

}  // namespace

void planSafekeepingBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const auto add = [&](std::string_view operation, std::string_view implementation, Repeat repeat,
                         void (*bench)(benchmark::State&, const BenchContext&,
                                       const DatasetFiles&)) {
      plan.add(operation, implementation, files.records, repeat,
               [&context, files, bench](benchmark::State& state) { bench(state, context, files); });
    };
    add("trash_replace", "engine", Repeat::kUntilSteady, trashReplaceEngine);
    add("trash_replace", "sqlite", Repeat::kUntilSteady, trashReplaceSqlite);
    add("backup", "engine", Repeat::kWholeTable, backupEngine);
    add("backup", "tar", Repeat::kWholeTable, backupTar);
    add("restore", "engine", Repeat::kWholeTable, restoreEngine);
    add("restore", "tar", Repeat::kWholeTable, restoreTar);
  }
}

}  // namespace folian::bench
