/*
 * Keeps a whole file system in memory, with a second, durable state beside the current one, so
 * that a loss of power can be played through. Open files write into nodes shared through one disk;
 * a file's sync makes its bytes durable, syncFolder makes the names in a folder durable, and
 * cutPower throws the current state back to what was made durable. A new file therefore needs both
 * calls to survive with its contents. Several environments can share a disk, each as a program
 * with its own number, by which byte locks are granted or refused.
 */
#include "data/memory_env.h"

#include <cerrno>
#include <cstring>

#include "data/error.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;
using Kind = DataError::Kind;

// Files in memory stay far below this; it keeps a damaged offset from asking for gigabytes.
constexpr std::uint64_t kMaxFileSize = std::uint64_t(1) << 32;

// The one spelling of a path: normal, '/'-separated, no trailing '/'; "" for the current folder.
std::string keyOf(const fs::path& path) {
  // Every map is keyed by this spelling, so two ways of writing a path must give the same text:
  // "a/./b/../c/" becomes "a/c". The root "/" keeps its slash.
  std::string key = path.lexically_normal().generic_string();
  if (key == ".") return "";
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// "a/b" gives "a", "a" gives "" and "/" gives "/" again, so a loop that climbs must stop at a
// folder that exists, as isFolder does for both ends.
std::string folderOf(const std::string& key) {
  return keyOf(fs::path(key).parent_path());
}

std::error_code errorOf(std::errc code) {
  return std::make_error_code(code);
}

// Only ENOENT becomes kNotFound; every other error number is an I/O error.
[[noreturn]] void fail(const fs::path& path, const std::string& what, int error) {
  throw DataError(error == ENOENT ? Kind::kNotFound : Kind::kIOError, path,
                  what + ": " + std::strerror(error));
}

}  // namespace

namespace {

// A template, so that it can read the members of a node type that is defined only further down.
template <typename Node>
FileIdentity identityOfNode(const Node& node) {
  // The inode tells two files apart even when one takes the other's name, and the change count
  // shows a rewrite that left the size as it was.
  return {0, node.inode, node.bytes.size(), node.changes, 0};
}

}  // namespace

// One file's bytes, now and as of its last sync, which file it is and how often it changed,
// and the byte locks held on it by each program.
struct MemoryEnv::Node {
  // How many open Files of one program hold the byte in each way; several can, as a program does
  // not refuse itself.
  struct Counts {
    int shared = 0;
    int exclusive = 0;
  };
  std::string bytes, durable;
  std::uint64_t inode = 0;
  std::int64_t changes = 0;  // the time of last change: moved on by every write
  std::map<std::uint64_t, std::map<std::uint64_t, Counts>> locks;  // byte -> program -> counts
};

struct MemoryEnv::Disk {
  // Files and folders by their normal path, now and as of the last sync of their folder.
  std::map<std::string, std::shared_ptr<Node>> files, durableFiles;
  std::set<std::string> folders, durableFolders;
  // Moved on by every power cut: a File opened before it no longer works.
  std::uint64_t power = 0;
  // These counters only rise, so no inode or program number is given out twice on a disk.
  std::uint64_t inodes = 0;
  std::uint64_t programs = 0;

  std::shared_ptr<Node> newNode() {
    auto node = std::make_shared<Node>();
    node->inode = ++inodes;
    return node;
  }
};

MemoryEnv::MemoryEnv(Date today) : MemoryEnv(today, std::make_shared<Disk>()) {}

// The number is drawn through the member, as the parameter has been moved from by then; disk_ must
// be initialised before program_.
MemoryEnv::MemoryEnv(Date today, std::shared_ptr<Disk> disk)
    : today_(today), disk_(std::move(disk)), program_(++disk_->programs) {}

// The new environment sees the same files at once, but has a number of its own, so the locks of
// the two can refuse each other.
std::unique_ptr<MemoryEnv> MemoryEnv::anotherProgram() const {
  return std::unique_ptr<MemoryEnv>(new MemoryEnv(today_, disk_));
}

// Holds its node rather than looking it up by path, so it goes on reading and writing the same
// file after that has been renamed, replaced or removed.
class MemoryEnv::HeldFile final : public File {
 public:
  HeldFile(std::shared_ptr<const Disk> disk, std::shared_ptr<Node> node, fs::path path,
           bool writable, std::uint64_t program)
      : disk_(std::move(disk)),
        node_(std::move(node)),
        path_(std::move(path)),
        power_(disk_->power),
        writable_(writable),
        program_(program) {}
  // unlock drops the entry from held_ in every case, even after a power cut, so the loop ends.
  ~HeldFile() override {
    while (!held_.empty()) unlock(held_.begin()->first);
  }
  // A copy would let go of the same locks a second time and upset the counts.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // All or nothing for the caller: 20 bytes asked for at offset 90 of a 100-byte file find only
  // 10, and the error says the file ends at byte 100.
  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    const std::size_t got = readSome(offset, buffer, size);
    if (got != size) {
      throw DataError(Kind::kCorruption, path_,
                      "file ends at byte " + std::to_string(offset + got) + ", expected " +
                          std::to_string(size) + " bytes at offset " + std::to_string(offset));
    }
  }

  std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override {
    checkPower("cannot read at offset " + std::to_string(offset));
    const std::string& bytes = node_->bytes;
    // Reading at or past the end is no error, and leaving here keeps the subtraction below from
    // going under zero.
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  }

  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
    const std::string what = "cannot write at offset " + std::to_string(offset);
    checkWritable(what);
    // Tested before the bytes are touched, so a refused write changes nothing. A write may end
    // exactly at the limit.
    if (offset + size > kMaxFileSize) fail(path_, what, EFBIG);
    std::string& bytes = node_->bytes;
    // A gap is filled with zeros: 4 bytes written at offset 20 of a 10-byte file make it 24 long,
    // with bytes 10 to 19 zero.
    if (offset + size > bytes.size()) bytes.resize(offset + size, '\0');
    std::memcpy(bytes.data() + offset, buffer, size);
    ++node_->changes;
  }

  std::uint64_t size() const override {
    checkPower("cannot read the file size");
    return node_->bytes.size();
  }

  // Can lengthen the file too, with zeros.
  void truncate(std::uint64_t size) override {
    const std::string what = "cannot set the file size to " + std::to_string(size);
    checkWritable(what);
    if (size > kMaxFileSize) fail(path_, what, EFBIG);
    node_->bytes.resize(size, '\0');
    ++node_->changes;
  }

  // Takes in what every open File has written to this node, not only this one, and does not need
  // the file to be writable.
  void sync() override {
    checkPower("cannot flush to disk");
    node_->durable = node_->bytes;
  }

  const fs::path& path() const override { return path_; }
  const std::string& bytes() const { return node_->bytes; }

  // Returns false when another program's lock stands in the way, and throws only when the lock
  // could never be had through this File. A refused try leaves a lock this File already has on the
  // byte in place.
  bool tryLock(std::uint64_t offset, LockKind kind) override {
    checkPower("cannot lock byte " + std::to_string(offset));
    auto& programs = node_->locks[offset];
    for (const auto& [program, counts] : programs) {
      // Locks of the same program never conflict, whichever of its Files holds them.
      if (program == program_) continue;
      if (counts.exclusive > 0 || (kind == LockKind::kExclusive && counts.shared > 0)) {
        return false;
      }
    }
    if (kind == LockKind::kExclusive && !writable_) {
      fail(path_, "cannot lock byte " + std::to_string(offset) + " for writing", EBADF);
    }
    // The new lock replaces this File's old one on the byte instead of adding to it. Letting go
    // can erase the map that `programs` refers to, so the counts are looked up afresh afterwards.
    unlock(offset);
    Node::Counts& mine = node_->locks[offset][program_];
    ++(kind == LockKind::kShared ? mine.shared : mine.exclusive);
    held_[offset] = kind;
    return true;
  }

  // Does nothing for a byte this File does not hold, so it can be called twice.
  void unlock(std::uint64_t offset) noexcept override {
    const auto held = held_.find(offset);
    if (held == held_.end()) return;
    const LockKind kind = held->second;
    held_.erase(held);
    // Counts found here now were made by Files opened after the cut, so taking one off would undo
    // a lock of theirs.
    if (power_ != disk_->power) return;  // the power cut let go of every lock
    auto& programs = node_->locks[offset];
    Node::Counts& mine = programs[program_];
    --(kind == LockKind::kShared ? mine.shared : mine.exclusive);
    // Entries that have fallen to zero are removed, the program's first and then the byte's.
    if (mine.shared == 0 && mine.exclusive == 0) programs.erase(program_);
    if (programs.empty()) node_->locks.erase(offset);
  }

  // Answers for the whole program, through whichever File the lock was taken. By lock_layout.h,
  // this is what lets a second reader pass over the pending byte.
  bool sharedByThisProgram(std::uint64_t offset) const override {
    const auto byte = node_->locks.find(offset);
    if (byte == node_->locks.end()) return false;
    const auto mine = byte->second.find(program_);
    return mine != byte->second.end() && mine->second.shared > 0;
  }

  // Describes the node held, not whatever the path names now; the two differ once another file has
  // been renamed into place, which comparing this with identityAt brings out.
  FileIdentity identity() const override {
    checkPower("cannot look at the file");
    return identityOfNode(*node_);
  }

 private:
  void checkPower(const std::string& what) const {
    if (power_ != disk_->power) fail(path_, what + " (the power was cut since it was opened)", EIO);
  }
  // Power is tested first, so a File from before a cut reports that and not a missing right to
  // write.
  void checkWritable(const std::string& what) const {
    checkPower(what);
    if (!writable_) fail(path_, what, EBADF);
  }

  // Must stay declared before power_, which the constructor reads through it.
  std::shared_ptr<const Disk> disk_;
  std::shared_ptr<Node> node_;
  fs::path path_;
  std::uint64_t power_;
  bool writable_;
  std::uint64_t program_;
  std::map<std::uint64_t, LockKind> held_;  // this File's lock on each byte
};

std::shared_ptr<MemoryEnv::Node> MemoryEnv::fileAt(const std::string& key) const {
  const auto found = disk_->files.find(key);
  return found == disk_->files.end() ? nullptr : found->second;
}

// The current folder and the root are always there without an entry in the set, so they survive a
// power cut as well.
bool MemoryEnv::isFolder(const std::string& key) const {
  return key.empty() || key == "/" || disk_->folders.count(key) != 0;
}

std::unique_ptr<File> MemoryEnv::openFile(const fs::path& path, OpenMode mode, bool lock) {
  if (!lock) return openUnlocked(path, mode);
  return openHeld(*this, path, mode, [&] { return openUnlocked(path, mode); });
}

std::unique_ptr<File> MemoryEnv::openUnlocked(const fs::path& path, OpenMode mode) {
  const std::string key = keyOf(path);
  if (isFolder(key)) fail(path, "cannot open", EISDIR);
  std::shared_ptr<Node> node = fileAt(key);
  // Creating never opens or empties an existing file, and it does not make the parent folder.
  if (mode == OpenMode::kCreate) {
    if (node) throw DataError(Kind::kIOError, path, "already exists");
    if (!isFolder(folderOf(key))) throw DataError(Kind::kNotFound, path, "file not found");
    node = disk_->newNode();
    // Only the current state gets the name; until syncFolder runs, a power cut takes the file
    // away.
    disk_->files[key] = node;
  } else if (!node) {
    throw DataError(Kind::kNotFound, path, "file not found");
  }
  return std::make_unique<HeldFile>(disk_, node, path, mode != OpenMode::kRead, program_);
}

std::optional<FileIdentity> MemoryEnv::identityAt(const fs::path& path, std::error_code& error) {
  error.clear();
  const std::shared_ptr<Node> node = fileAt(keyOf(path));
  // A missing file, and a folder too, gives no identity and leaves `error` clear.
  if (!node) return std::nullopt;
  return identityOfNode(*node);
}

bool MemoryEnv::exists(const fs::path& path, std::error_code& error) {
  error.clear();
  const std::string key = keyOf(path);
  return isFolder(key) || fileAt(key) != nullptr;
}

PathKind MemoryEnv::pathKind(const fs::path& path, std::error_code& error) {
  error.clear();
  const std::string key = keyOf(path);
  if (isFolder(key)) return PathKind::kFolder;
  return fileAt(key) ? PathKind::kFile : PathKind::kNone;
}

std::vector<std::string> MemoryEnv::list(const fs::path& folder, std::error_code& error) {
  error.clear();
  const std::string key = keyOf(folder);
  std::vector<std::string> names;
  if (!isFolder(key)) {
    error =
        errorOf(fileAt(key) ? std::errc::not_a_directory : std::errc::no_such_file_or_directory);
    return names;
  }
  // Only direct children are named: for "a", "a/b" is listed and "a/b/c" is not. Files come before
  // folders.
  for (const auto& [path, node] : disk_->files) {
    if (folderOf(path) == key) names.push_back(fs::path(path).filename().string());
  }
  for (const std::string& path : disk_->folders) {
    if (folderOf(path) == key) names.push_back(fs::path(path).filename().string());
  }
  return names;
}

void MemoryEnv::rename(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  const std::string source = keyOf(from), target = keyOf(to);
  std::shared_ptr<Node> node = fileAt(source);
  if (!node) {
    // Only files can be renamed; a folder as the source is refused.
    error = errorOf(isFolder(source) ? std::errc::operation_not_supported
                                     : std::errc::no_such_file_or_directory);
    return;
  }
  if (isFolder(target)) {
    error = errorOf(std::errc::is_a_directory);
    return;
  }
  if (!isFolder(folderOf(target))) {
    error = errorOf(std::errc::no_such_file_or_directory);
    return;
  }
  // The old name goes before the new one is set, so renaming a file to itself keeps it. A file
  // already at the target loses its name, but Files that have it open keep its node.
  disk_->files.erase(source);
  disk_->files[target] = std::move(node);
}

bool MemoryEnv::remove(const fs::path& path, std::error_code& error) {
  error.clear();
  const std::string key = keyOf(path);
  if (disk_->files.erase(key) != 0) return true;
  // Nothing at the path is no error, only a false result.
  if (!isFolder(key)) return false;
  std::error_code listing;
  if (!list(path, listing).empty()) {
    error = errorOf(std::errc::directory_not_empty);
    return false;
  }
  // The root and the current folder have no entry to erase, so they give false with no error.
  return disk_->folders.erase(key) != 0;
}

void MemoryEnv::makeFolder(const fs::path& folder, std::error_code& error) {
  error.clear();
  // Climbs from the deepest folder until one exists: for "a/b/c" with "a" present, it adds "a/b/c"
  // and then "a/b".
  for (std::string key = keyOf(folder); !isFolder(key); key = folderOf(key)) {
    if (fileAt(key)) {
      error = errorOf(std::errc::not_a_directory);
      return;
    }
    disk_->folders.insert(key);
  }
}

// Nodes carry no permissions, so only the presence of both paths is tested.
void MemoryEnv::copyPermissions(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  std::error_code ignored;
  if (!exists(from, ignored) || !exists(to, ignored)) {
    error = errorOf(std::errc::no_such_file_or_directory);
  }
}

void MemoryEnv::syncFolder(const fs::path& folder) {
  const std::string key = keyOf(folder);
  if (!isFolder(key)) fail(folder, "cannot open the folder", ENOENT);
  // The old durable names are dropped before the current ones are copied, so removals and renames
  // become durable too. A rename between two folders needs both synced. The contents of the files
  // are left to their own sync.
  std::erase_if(disk_->durableFiles,
                [&](const auto& entry) { return folderOf(entry.first) == key; });
  std::erase_if(disk_->durableFolders,
                [&](const std::string& path) { return folderOf(path) == key; });
  for (const auto& [path, node] : disk_->files) {
    if (folderOf(path) == key) disk_->durableFiles[path] = node;
  }
  for (const std::string& path : disk_->folders) {
    if (folderOf(path) == key) disk_->durableFolders.insert(path);
  }
}

// Runs the work on the calling thread before returning, so the order of events is the same each
// time. The future is ready at once, and an exception from the work comes out of its get().
std::future<void> MemoryEnv::startThread(std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  task();
  return done;
}

// Puts the file, its bytes and its parent folders in place as already durable, with no sync
// needed. It gets a fresh node, so a File open on an earlier one does not see the new bytes.
void MemoryEnv::setFile(const fs::path& path, std::string bytes) {
  const std::string key = keyOf(path);
  for (std::string folder = folderOf(key); !isFolder(folder); folder = folderOf(folder)) {
    disk_->folders.insert(folder);
    disk_->durableFolders.insert(folder);
  }
  std::shared_ptr<Node> node = disk_->newNode();
  node->durable = bytes;
  node->bytes = std::move(bytes);
  disk_->files[key] = node;
  disk_->durableFiles[key] = node;
}

// Refers to the node's own string, so later writes show through it.
const std::string& MemoryEnv::fileBytes(const fs::path& path) const {
  const std::shared_ptr<Node> node = fileAt(keyOf(path));
  if (!node) throw DataError(Kind::kNotFound, path, "file not found");
  return node->bytes;
}

// `file` must come from a MemoryEnv; for another kind of File the cast throws std::bad_cast.
const std::string& MemoryEnv::bytesOf(const File& file) {
  return dynamic_cast<const HeldFile&>(file).bytes();
}

// Names removed since the last sync of their folder come back, and those created since are gone.
// Moving `power` on makes every File opened earlier fail at its next read or write.
void MemoryEnv::cutPower() {
  ++disk_->power;
  disk_->files = disk_->durableFiles;
  disk_->folders = disk_->durableFolders;
  for (const auto& [path, node] : disk_->files) {
    // Each node is shared by both maps, so its bytes have to be set back as well: a name that was
    // made durable without a sync of its file comes back empty.
    node->bytes = node->durable;
    node->locks.clear();
  }
}

}  // namespace folian::data
