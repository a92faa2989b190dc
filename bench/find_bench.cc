// Finding a book, each beside its limit:
//   find/engine         the title picker's find on the "*" list: every record of the held table
//                       read in place and its list filtered (catalog::findInList)
//   find/limit          the table mapped and passed through with the same folding and word test
//                       (text::WordSearch) in as many parts at once, nothing else
//   jump_all/engine     one key's jump in the "*" list (title order: found by halving)
//   jump_type/engine    one key's jump in one type's list (entry order), a jump text no title
//                       begins with, so every title is looked at
//   jump_type/limit     one pass over that list's titles with the same test
//   find_command/engine folian-admin find as a whole command, its lines thrown away
//   find_command/grep   grep -c -i -F over a UTF-8 text of the same records, written first
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "catalog/record_find.h"
#include "catalog/title_jump.h"
#include "catalog/title_list.h"
#include "data/file_mapping.h"
#include "data/table.h"
#include "raw_dbf.h"
#include "text/blanks.h"
#include "text/fold.h"
#include "text/utf8.h"
#include "text/word_search.h"

extern char** environ;

namespace folian::bench {

namespace {

// A word of middling frequency in the benchmark records (a noun of the titles and descriptions).
constexpr std::string_view kWord = "harbour";
// The parts the limit passes at once, from how many records on: as the engine's find does.
constexpr unsigned kParts = 4;
constexpr std::uint32_t kSplitRecords = 32768;

// The catalog as a session holds it, open in title order as the type list leaves it for "*".
std::unique_ptr<data::Table> heldInTitleOrder(const std::filesystem::path& directory) {
  auto table = std::make_unique<data::Table>(directory);
  catalog::SharedVariables vars;
  catalog::countRecords(*table, catalog::regularCatalog(), vars);
  table->open("REGULAR", {"RTITLE", "RTYPE"});
  return table;
}

// The found records as a result: how many, and the sum of their record numbers (the engine
// finds them in list order, the limit in record order).
ResultSink foundResult(const std::vector<std::uint32_t>& records) {
  ResultSink sink;
  sink.count = records.size();
  for (const std::uint32_t record : records) sink.checksum += record;
  return sink;
}

void findEngine(benchmark::State& state, const DatasetFiles& files) {
  const auto table = heldInTitleOrder(files.directory);
  const catalog::TitleList list = catalog::readTitles(*table, "*");
  std::vector<std::uint32_t> records;
  for (auto _ : state) {
    const std::vector<std::uint32_t> found =
        catalog::findInList(*table, list, text::matchWords(kWord));
    records.clear();
    for (const std::uint32_t position : found) records.push_back(list.record(position));
    benchmark::DoNotOptimize(records);
  }
  reportResult(state, foundResult(records));
}

// The table file mapped for reading, as the engine maps it (data::mapForReading: on a huge-page
// boundary), the fastest way there is to read it in place.
class MappedTable {
 public:
  explicit MappedTable(const std::filesystem::path& path) : fd_(path, O_RDONLY) {
    layout_ = readRawDbfLayout(fd_);
    mapping_ =
        data::mapForReading(fd_.get(), std::uint64_t{layout_.headerLength} +
                                           std::uint64_t{layout_.records} * layout_.recordLength);
    if (!mapping_) throw std::runtime_error(path.string() + ": cannot be mapped");
  }

  const RawDbfLayout& layout() const { return layout_; }
  const char* record(std::uint32_t n) const {
    return mapping_->data() + layout_.headerLength + std::size_t{n - 1} * layout_.recordLength;
  }

 private:
  Fd fd_;
  RawDbfLayout layout_;
  std::unique_ptr<data::FileMapping> mapping_;
};

void findLimit(benchmark::State& state, const DatasetFiles& files) {
  const MappedTable table(files.table());
  const RawDbfLayout& layout = table.layout();
  std::vector<text::FieldSpan> fields;
  for (const std::string_view name : catalog::kRecordFields) {
    const RawField& field = layout.field(name);
    fields.push_back({field.offset + 1, field.width});  // after the flag
  }
  const text::WordSearch search(text::matchWords(kWord), fields, layout.recordLength);
  const std::uint32_t count = layout.records;
  const std::size_t length = layout.recordLength;
  const char* const first = table.record(1);
  std::vector<std::uint8_t> hits(count + std::size_t{1});
  std::vector<std::uint32_t> records;
  for (auto _ : state) {
    // Records `from` to `to` (from 1) into hits; the last record has no bytes to read ahead of.
    const auto part = [&](std::uint32_t from, std::uint32_t to) {
      const char* bytes = first + std::size_t{from - 1} * length;
      for (std::uint32_t r = from; r <= to; ++r, bytes += length) {
        hits[r] =
            bytes[0] == ' ' && (r < count ? search.matches(bytes) : search.matchesAlone(bytes));
      }
    };
    // As many parts at once as the engine, on a table as large.
    const unsigned parts = count < kSplitRecords ? 1 : kParts;
    const auto bound = [&](unsigned p) {
      return static_cast<std::uint32_t>(std::uint64_t{count} * p / parts);
    };
    std::vector<std::future<void>> others;
    for (unsigned p = 1; p < parts; ++p) {
      others.push_back(std::async(std::launch::async, part, bound(p) + 1, bound(p + 1)));
    }
    part(1, bound(1));
    for (auto& other : others) other.get();
    records.clear();
    for (std::uint32_t r = 1; r <= count; ++r) {
      if (hits[r] != 0) records.push_back(r);
    }
    benchmark::DoNotOptimize(records);
  }
  reportResult(state, foundResult(records));
}

// Jump texts a user types: the first letters of titles spread over the list.
std::vector<std::string> jumpTexts(const catalog::TitleList& list, std::size_t letters) {
  std::vector<std::string> texts;
  Random random(23);
  for (int i = 0; i < 64; ++i) {
    std::string text(list.title(random.below(list.size())).substr(0, letters));
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    texts.push_back(text);
  }
  return texts;
}

void jumpAll(benchmark::State& state, const DatasetFiles& files) {
  const auto table = heldInTitleOrder(files.directory);
  const catalog::TitleList list = catalog::readTitles(*table, "*");
  if (list.order() == catalog::TitleList::Order::kNone) {
    throw std::runtime_error("the \"*\" list is not in title order");
  }
  const catalog::TitleView view(list);
  const std::vector<std::string> texts = jumpTexts(list, 3);
  ResultSink sink;
  std::size_t i = 0, at = 0;
  for (auto _ : state) {
    const std::optional<std::size_t> target = catalog::jumpTarget(view, texts[i++ % 64], at);
    at = target.value_or(at);
    sink.count += target.has_value();
  }
  sink.count = sink.count == static_cast<std::uint64_t>(state.iterations());  // every one lands
  reportResult(state, sink);
}

// One type's list, as the picker holds it.
catalog::TitleList typeList(const DatasetFiles& files) {
  data::Table table(files.directory);
  catalog::SharedVariables vars;
  catalog::countRecords(table, catalog::regularCatalog(), vars);
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  return catalog::readTitles(table, kMiddleType);
}

// A jump text no title begins with: the jump looks at every title.
constexpr std::string_view kNoTitle = "qzx";

void jumpTypeEngine(benchmark::State& state, const DatasetFiles& files) {
  const catalog::TitleList list = typeList(files);
  const catalog::TitleView view(list);
  ResultSink sink;
  for (auto _ : state) {
    const std::optional<std::size_t> target = catalog::jumpTarget(view, kNoTitle, 0);
    benchmark::DoNotOptimize(target);
    sink.count = list.size() + target.has_value();
  }
  reportResult(state, sink);
}

void jumpTypeLimit(benchmark::State& state, const DatasetFiles& files) {
  const catalog::TitleList list = typeList(files);
  const std::string folded = text::foldForMatch(kNoTitle);
  // The bytes a title beginning so may begin with.
  std::array<bool, 256> mayBegin{};
  for (int byte = 0; byte < 256; ++byte) {
    mayBegin[static_cast<std::size_t>(byte)] =
        text::matchFolding(static_cast<std::uint8_t>(byte))[0] == folded[0];
  }
  ResultSink sink;
  for (auto _ : state) {
    std::size_t begins = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string_view title = list.title(i);
      const auto first = static_cast<std::uint8_t>(title.empty() ? ' ' : title[0]);
      begins += mayBegin[first] && catalog::beginsWith(title, kNoTitle);
    }
    benchmark::DoNotOptimize(begins);
    sink.count = list.size() + begins;
  }
  reportResult(state, sink);
}

// The records of the table as UTF-8 lines, the fields without their trailing blanks between
// " | ": what grep is given. Written once beside the table.
std::filesystem::path recordsAsText(const DatasetFiles& files) {
  const std::filesystem::path path = files.directory / "regular.txt";
  if (std::filesystem::exists(path)) return path;
  const MappedTable table(files.table());
  std::ofstream out(path.string() + ".new", std::ios::binary);
  std::string line;
  for (std::uint32_t r = 1; r <= table.layout().records; ++r) {
    const char* bytes = table.record(r);
    if (bytes[0] != ' ') continue;
    line.clear();
    for (const RawField& field : table.layout().fields) {
      if (!line.empty()) line += " | ";
      line += text::cp437ToUtf8(
          text::withoutTrailingBlanks(std::string_view(bytes + 1 + field.offset, field.width)));
    }
    line += '\n';
    out << line;
  }
  out.close();
  std::filesystem::rename(path.string() + ".new", path);
  return path;
}

// Runs `argv` with its standard output into the file `out` and waits for it; its exit status.
// Not /dev/null: grep stops at the first match when it sees that nothing it prints is kept.
int runCommand(const std::vector<std::string>& argv, const std::filesystem::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(argv[0] + ": cannot be started");
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void commandRuns(benchmark::State& state, const std::vector<std::string>& argv,
                 const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "out";
  ResultSink sink;
  for (auto _ : state) {
    const int status = runCommand(argv, out);
    if (status != 0)
      throw std::runtime_error(argv[0] + " ended with status " + std::to_string(status));
    ++sink.count;
  }
  reportResult(state, sink);
}

}  // namespace

void planFindBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const std::uint64_t n = files.records;
    plan.add("find", "engine", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { findEngine(s, files); });
    plan.add("find", "limit", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { findLimit(s, files); });
    plan.add("jump_all", "engine", n, Repeat::kUntilSteady,
             [files](benchmark::State& s) { jumpAll(s, files); });
    plan.add("jump_type", "engine", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { jumpTypeEngine(s, files); });
    plan.add("jump_type", "limit", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { jumpTypeLimit(s, files); });
    plan.add("find_command", "engine", n, Repeat::kWholeTable,
             [&context, files](benchmark::State& s) {
               commandRuns(s,
                           {FOLIAN_ADMIN_EXE, "find", files.directory.string(), std::string(kWord),
                            "--catalog", "regular"},
                           context.scratch("find-command"));
             });
    plan.add("find_command", "grep", n, Repeat::kWholeTable,
             [&context, files](benchmark::State& s) {
               const std::string text = recordsAsText(files).string();
               commandRuns(s, {"grep", "-c", "-i", "-F", std::string(kWord), text},
                           context.scratch("find-grep"));
             });
  }
}

}  // namespace folian::bench
