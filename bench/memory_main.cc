// Measures the peak resident memory of one engine operation on the benchmark catalog:
//   folian_bench_memory --op=count|pack|titles|import --size=N [--data=DIR] [--scratch=DIR]
// "import" is folian-admin import of the catalog's CSV into an empty catalog.
// "titles" is the title picker's list of every title (readTitles for "*") from the catalog held
// and opened in title order beforehand; its figures come with the list's budget: 1.5 times the
// bytes of its titles without their trailing blanks plus 8 bytes a title.
// Prints one JSON object: the resident set before the operation and its peak during it (VmHWM,
// reset just before the operation), beside the size of the table file. The resident set counts
// the pages of a mapped table file too, which are the kernel's page cache and reclaimable, so the
// peak of the process's own anonymous memory (RssAnon: heap and stacks), sampled every
// millisecond during the operation, is printed beside it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "catalog/title_list.h"
#include "data/table.h"
#include "dataset.h"
#include "transfer_data.h"

namespace {

// A "Vm...:" line of /proc/self/status, in kB.
std::uint64_t statusKb(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
  }
  throw std::runtime_error("/proc/self/status has no " + std::string(key));
}

// Starts the peak resident set afresh from the current one.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The highest RssAnon seen while it runs, sampled on a thread of its own.
class AnonymousPeak {
 public:
  AnonymousPeak()
      : sampler_([this] {
          while (!stop_) {
            peak_ = std::max<std::uint64_t>(peak_, statusKb("RssAnon:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  // Stops sampling; the peak in kB.
  std::uint64_t finish() {
    stop_ = true;
    sampler_.join();
    return std::max<std::uint64_t>(peak_, statusKb("RssAnon:"));
  }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<std::uint64_t> peak_ = 0;
  std::thread sampler_;
};

void runOperation(std::string_view op, const folian::bench::DatasetFiles& files,
                  const std::filesystem::path& scratch) {
  using folian::data::Table;
  if (op == "count") {
    Table table(files.directory);
    folian::catalog::SharedVariables vars;
    folian::catalog::countRecords(table, folian::catalog::regularCatalog(), vars);
    if (vars.HOWMANY != files.records) throw std::runtime_error("count: wrong total");
  } else if (op == "pack") {
    Table table(scratch);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    table.skip(static_cast<std::int64_t>(files.records / 2));
    table.deleteRecord();
    table.pack();
  } else if (op == "import") {
    folian::bench::importCsv(scratch, folian::bench::ensureCsv(files));
  } else {
    throw std::invalid_argument("unknown --op " + std::string(op));
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string op;
    std::uint64_t size = 0;
    std::filesystem::path data = "data";
    std::filesystem::path scratch = "scratch";
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg.starts_with("--op="))
        op = arg.substr(5);
      else if (arg.starts_with("--size="))
        size = std::stoull(std::string(arg.substr(7)));
      else if (arg.starts_with("--data="))
        data = arg.substr(7);
      else if (arg.starts_with("--scratch="))
        scratch = arg.substr(10);
      else
        throw std::invalid_argument("unknown argument " + std::string(arg));
    }
    if (op.empty() || size == 0) throw std::invalid_argument("--op and --size are needed");

    const folian::bench::DatasetFiles files = folian::bench::ensureDataset(data, size);
    const std::filesystem::path work = scratch / ("memory-" + op);
    std::filesystem::remove_all(work);
    if (op == "pack") folian::bench::copyCatalog(files, work);
    if (op == "import") folian::bench::ensureCsv(files);  // made before, not measured

    // The picker's list is measured alone: the catalog is held and opened before.
    std::optional<folian::data::Table> held;
    if (op == "titles") {
      held.emplace(files.directory);
      folian::catalog::SharedVariables vars;
      folian::catalog::countRecords(*held, folian::catalog::regularCatalog(), vars);
      held->open("REGULAR", {"RTITLE", "RTYPE"});
    }
    folian::catalog::TitleList list;

    const bool reset = resetPeak();
    const std::uint64_t before = statusKb("VmRSS:");
    const std::uint64_t anonymousBefore = statusKb("RssAnon:");
    AnonymousPeak anonymous;
    if (held) {
      list = folian::catalog::readTitles(*held, "*");
    } else {
      runOperation(op, files, work);
    }
    const std::uint64_t anonymousPeak = anonymous.finish();
    const std::uint64_t peak = statusKb("VmHWM:");
    std::filesystem::remove_all(work);

    std::string budget;
    if (held) {
      if (list.size() != files.records) throw std::runtime_error("titles: wrong number of titles");
      std::uint64_t bytes = 0;
      for (std::size_t i = 0; i < list.size(); ++i) bytes += list.title(i).size();
      budget = ", \"titles\": " + std::to_string(list.size()) +
               ", \"title_bytes\": " + std::to_string(bytes) +
               ", \"budget_kb\": " + std::to_string((bytes + 8 * list.size()) * 3 / 2 / 1024);
    }

    std::cout << "{\"operation\": \"" << op << "\", \"records\": " << size
              << ", \"table_bytes\": " << std::filesystem::file_size(files.table())
              << ", \"rss_before_kb\": " << before << ", \"peak_rss_kb\": " << peak
              << ", \"anon_before_kb\": " << anonymousBefore
              << ", \"peak_anon_kb\": " << anonymousPeak
              << ", \"peak_reset\": " << (reset ? "true" : "false") << budget << "}\n";
    return EXIT_SUCCESS;
  } catch (const std::exception& e) {
    std::cerr << "folian_bench_memory: " << e.what() << "\n";
    return EXIT_FAILURE;
  }
}
