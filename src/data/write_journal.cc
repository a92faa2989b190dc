#include "data/write_journal.h"

#include <algorithm>
#include <map>
#include <optional>

#include "data/entry_digest.h"
#include "data/error.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;
using Kind = DataError::Kind;

constexpr std::string_view kMark = "FOLWRIT2";
constexpr std::size_t kSizeOffset = 20;
constexpr std::size_t kFixedBytes = 26;  // up to the first file
constexpr std::size_t kChecksumBytes = 8;
// A step names a file of the journal's folder and writes within what 32-bit offsets reach.
constexpr std::uint64_t kLargestFile = 0x100000000ull;

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void putAt(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
}

std::uint64_t checksum(std::string_view bytes, std::uint32_t sequence) {
  return entryHash(bytes, sequence);
}

// Reads the fields of a step in order, each checked against what is left of the bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool number(std::uint64_t& value, int bytes) {
    if (left() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
    }
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool text(std::string& value, std::uint64_t size) {
    if (left() < size) return false;
    value.assign(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::size_t left() const { return bytes_.size() - at_; }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

bool decodeFile(Reader& reader, FileWrites& file) {
  std::uint64_t nameSize = 0, size = 0, runs = 0;
  if (!reader.number(nameSize, 1) || nameSize == 0 || !reader.text(file.name, nameSize) ||
      file.name.find('/') != std::string::npos || file.name == "." || file.name == ".." ||
      !reader.number(size, 8) || size > kLargestFile || !reader.number(runs, 4)) {
    return false;
  }
  file.size = size;
  for (std::uint64_t i = 0; i < runs; ++i) {
    ByteRun run;
    std::uint64_t offset = 0, length = 0;
    if (!reader.number(offset, 8) || !reader.number(length, 4) || offset + length > size ||
        !reader.text(run.bytes, length)) {
      return false;
    }
    run.offset = offset;
    file.runs.push_back(std::move(run));
  }
  return true;
}

// The step at the start of `bytes`, when it is whole and the one `expected` says comes next;
// `size` gets its size.
std::optional<JournalStep> decodeStep(std::string_view bytes, const JournalStep& expected,
                                      bool first, std::size_t& size) {
  if (bytes.size() < kFixedBytes + kChecksumBytes || !bytes.starts_with(kMark)) return std::nullopt;
  Reader head(bytes.substr(kMark.size(), kFixedBytes - kMark.size()));
  std::uint64_t generation = 0, sequence = 0, stepSize = 0, files = 0;
  head.number(generation, 8);
  head.number(sequence, 4);
  head.number(stepSize, 4);
  head.number(files, 2);
  if (stepSize < kFixedBytes + kChecksumBytes || stepSize > bytes.size()) return std::nullopt;
  if ((!first && generation != expected.generation) || sequence != expected.sequence) {
    return std::nullopt;
  }
  const std::string_view step = bytes.substr(0, static_cast<std::size_t>(stepSize));
  Reader tail(step.substr(step.size() - kChecksumBytes));
  std::uint64_t stored = 0;
  tail.number(stored, 8);
  if (stored != checksum(step.substr(0, step.size() - kChecksumBytes),
                         static_cast<std::uint32_t>(sequence))) {
    return std::nullopt;
  }
  JournalStep decoded{generation, static_cast<std::uint32_t>(sequence), {}};
  Reader reader(step.substr(kFixedBytes, step.size() - kFixedBytes - kChecksumBytes));
  for (std::uint64_t i = 0; i < files; ++i) {
    FileWrites& file = decoded.files.emplace_back();
    if (!decodeFile(reader, file)) return std::nullopt;
  }
  if (!reader.done()) return std::nullopt;
  size = step.size();
  return decoded;
}

}  // namespace

std::string encodeJournalStep(const JournalStep& step) {
  std::string out(kMark);
  put(out, step.generation, 8);
  put(out, step.sequence, 4);
  put(out, 0, 4);  // the size, once known
  put(out, step.files.size(), 2);
  for (const FileWrites& file : step.files) {
    put(out, file.name.size(), 1);
    out += file.name;
    put(out, file.size, 8);
    put(out, file.runs.size(), 4);
    for (const ByteRun& run : file.runs) {
      put(out, run.offset, 8);
      put(out, run.bytes.size(), 4);
      out += run.bytes;
    }
  }
  putAt(out, kSizeOffset, out.size() + kChecksumBytes, 4);
  put(out, checksum(out, step.sequence), 8);
  return out;
}

std::vector<JournalStep> decodeJournalSteps(std::string_view bytes) {
  std::vector<JournalStep> steps;
  JournalStep expected;
  for (std::size_t at = 0;;) {
    std::size_t size = 0;
    std::optional<JournalStep> step = decodeStep(bytes.substr(at), expected, steps.empty(), size);
    if (!step) return steps;
    expected.generation = step->generation;
    expected.sequence = step->sequence + 1;
    steps.push_back(std::move(*step));
    at += size;
  }
}

fs::path writeJournalPath(const fs::path& tablePath) {
  return tablePath.parent_path() / (tablePath.filename().string() + ".write-journal");
}

WriteJournal::WriteJournal(Env& env, fs::path path, std::uint64_t reserve)
    : env_(env), path_(std::move(path)), reserve_(reserve) {}

void WriteJournal::create() {
  if (!file_) {
    // The table's opening completed and removed any journal left before; one found now is a
    // leftover of this session's own, whose steps the files hold: it is emptied.
    if (fileExists(env_, path_)) {
      file_ = env_.openFile(path_, OpenMode::kReadWrite, false);
      file_->truncate(0);
    } else {
      file_ = env_.openFile(path_, OpenMode::kCreate, false);
    }
    reserve();
    file_->sync();
    env_.syncFolder(path_.parent_path());
  }
}

void WriteJournal::append(const std::vector<FileWrites>& files) {
  doubtful_ = false;
  create();
  const JournalStep step{generation_, sequence_ + 1, files};
  const std::string bytes = encodeJournalStep(step);
  try {
    file_->writeAt(end_, bytes.data(), bytes.size());
    file_->sync();
  } catch (const DataError&) {
    // The step may be in the file whole: zeros over its mark, made durable, keep it from ever
    // being found.
    try {
      const char zeros[kMark.size()] = {};
      file_->writeAt(end_, zeros, sizeof zeros);
      file_->sync();
    } catch (const DataError&) {
      doubtful_ = true;
    }
    throw;
  }
  ++sequence_;
  end_ += bytes.size();
  for (const FileWrites& file : files) written_.insert(file.name);
}

void WriteJournal::reserve() {
  const std::string zeros(static_cast<std::size_t>(reserve_), '\0');
  try {
    file_->writeAt(0, zeros.data(), zeros.size());
  } catch (const DataError&) {
    // A disk too full for the reserve: the steps grow the file as they come.
    file_->truncate(0);
  }
}

void WriteJournal::restart() {
  if (!file_ || end_ == 0) return;
  // Zeros over the first step's mark end the run; when they do not reach the disk before a
  // crash, the run is written again over files that hold it already.
  const char zeros[kMark.size()] = {};
  file_->writeAt(0, zeros, sizeof zeros);
  ++generation_;
  sequence_ = 0;
  end_ = 0;
  written_.clear();
}

void WriteJournal::restartDurably() {
  restart();
  // Zeros an earlier restart() left unsynced are made durable too.
  if (file_) file_->sync();
}

void WriteJournal::remove() {
  if (!file_) return;
  file_.reset();
  std::error_code error;
  env_.remove(path_, error);
  if (error) {
    throw DataError(Kind::kIOError, path_, "cannot remove the journal: " + error.message());
  }
}

std::size_t replayWriteJournal(Env& env, const fs::path& journal,
                               const std::function<File*(const std::string& name)>& open,
                               const std::function<void()>& settle) {
  if (!fileExists(env, journal)) return 0;
  const std::string bytes = readWholeFile(env, journal);
  const std::vector<JournalStep> steps = decodeJournalSteps(bytes);
  // Each file once, in the order the steps first name them.
  std::map<std::string, std::unique_ptr<File>> opened;
  std::vector<File*> written;
  const auto fileNamed = [&](const std::string& name) -> File& {
    if (File* file = open(name)) {
      if (std::find(written.begin(), written.end(), file) == written.end()) written.push_back(file);
      return *file;
    }
    std::unique_ptr<File>& file = opened[name];
    if (!file) {
      file = env.openFile(journal.parent_path() / name, OpenMode::kReadWrite, true);
      written.push_back(file.get());
    }
    return *file;
  };
  for (const JournalStep& step : steps) {
    for (const FileWrites& writes : step.files) {
      File& file = fileNamed(writes.name);
      // A step lengthens a file by no more than the bytes it carries: a journal that says more
      // is not one of these files' own.
      if (writes.size > file.size() + bytes.size()) {
        throw DataError(Kind::kCorruption, journal,
                        "a step makes " + writes.name + " " + std::to_string(writes.size) +
                            " bytes long, more than it can have grown; the journal does not "
                            "belong to these files");
      }
      applyWrites(file, writes);
    }
  }
  for (File* file : written) file->sync();
  settle();
  std::error_code error;
  env.remove(journal, error);
  if (error) {
    throw DataError(Kind::kIOError, journal, "cannot remove the journal: " + error.message());
  }
  return steps.size();
}

std::size_t journalledSteps(Env& env, const fs::path& tablePath) {
  const fs::path path = writeJournalPath(tablePath);
  if (!fileExists(env, path)) return 0;
  return decodeJournalSteps(readWholeFile(env, path)).size();
}

bool journalInPlace(Env& env, const fs::path& journal) {
  std::string bytes;
  try {
    bytes = readWholeFile(env, journal);
  } catch (const DataError& error) {
    if (error.kind() == Kind::kNotFound) return true;  // settled and removed meanwhile
    throw;
  }
  const std::vector<JournalStep> steps = decodeJournalSteps(bytes);
  if (steps.empty()) return true;
  std::string held;
  for (const FileWrites& writes : steps.back().files) {
    const std::unique_ptr<File> file =
        env.openFile(journal.parent_path() / writes.name, OpenMode::kRead, false);
    for (const ByteRun& run : writes.runs) {
      held.resize(run.bytes.size());
      if (file->readSome(run.offset, held.data(), held.size()) != held.size() ||
          held != run.bytes) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace folian::data
