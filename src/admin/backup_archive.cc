/*
 * Writes a set of open files into one archive with a manifest of their digests, and proves such an
 * archive sound by reading it back. Writing digests each file as it is copied and adds the
 * manifest as the last entry. Verifying digests the entries again and compares them with the
 * parsed manifest in both directions. The file-level writer joins the two: it builds a temporary,
 * verifies it, and renames it only when both manifests agree.
 */
#include "admin/backup_archive.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "admin/archive.h"
#include "admin/sha256.h"
#include "data/error.h"
#include "data/rename_journal.h"

namespace folian::admin {

namespace fs = std::filesystem;
using data::DataError;

namespace {

constexpr std::string_view kManifestHeading = "folian-backup 1";
// File contents pass through one buffer of this size, so memory use does not grow with the files.
constexpr std::size_t kBlock = std::size_t{1} << 20;
// A manifest of a catalog folder is a few hundred bytes; one far larger is not ours.
constexpr std::uint64_t kLargestManifest = std::uint64_t{1} << 20;

// Never returns, so callers go on without an else, for instance using an iterator just tested
// against end().
[[noreturn]] void notABackup(const fs::path& archive, const std::string& what) {
  throw DataError(DataError::Kind::kCorruption, archive, "not a sound FOLIAN backup: " + what,
                  DataError::Remedy::kNone);
}

// Upper-case digits are refused because digests are later compared as text.
bool isHexDigest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The entry's bytes into `digest`, and how many there were.
std::uint64_t digestEntry(ArchiveReader& reader, Sha256& digest, std::string& buffer) {
  // The count comes from the bytes actually read, not from the size the entry states, and is what
  // the manifest's size is held against.
  std::uint64_t total = 0;
  for (std::size_t got; (got = reader.read(buffer.data(), buffer.size())) > 0; total += got) {
    digest.add(buffer.data(), got);
  }
  return total;
}

}  // namespace

std::string manifestText(const Manifest& manifest) {
  std::string text = std::string(kManifestHeading) + '\n';
  for (const ArchivedFile& file : manifest) {
    text += file.sha256 + ' ' + std::to_string(file.size) + ' ' + file.name + '\n';
  }
  return text;
}

// Strict inverse of manifestText: the last row needs its newline too, which is how a text cut off
// within a row is noticed. The heading alone gives an empty manifest.
Manifest parseManifest(std::string_view text, const fs::path& archive) {
  const std::string heading = std::string(kManifestHeading) + '\n';
  if (!text.starts_with(heading)) {
    notABackup(archive, std::string(kManifestName) + " does not begin with \"" +
                            std::string(kManifestHeading) + "\"");
  }
  text.remove_prefix(heading.size());
  Manifest manifest;
  std::size_t line = 2;
  for (; !text.empty(); ++line) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) notABackup(archive, "its manifest is cut off");
    const std::string_view row = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t first = row.find(' ');
    // Only the first two spaces separate fields, so a name may hold spaces: in "DIGEST 12 A B.DBF"
    // the size is 12 and the name "A B.DBF".
    const std::size_t second = first == std::string_view::npos ? first : row.find(' ', first + 1);
    ArchivedFile file;
    const char* sizeEnd = nullptr;
    if (second != std::string_view::npos) {
      file.sha256 = std::string(row.substr(0, first));
      const std::string_view size = row.substr(first + 1, second - first - 1);
      sizeEnd = std::from_chars(size.data(), size.data() + size.size(), file.size).ptr;
      // The number must fill its whole field: "12x" stops at the x and is refused. A null sizeEnd
      // stands for every malformed row, one with too few spaces included.
      if (size.empty() || sizeEnd != size.data() + size.size()) sizeEnd = nullptr;
      file.name = std::string(row.substr(second + 1));
    }
    if (sizeEnd == nullptr || !isHexDigest(file.sha256) || file.name.empty()) {
      notABackup(archive, "line " + std::to_string(line) + " of its manifest is not a file's");
    }
    manifest.push_back(std::move(file));
  }
  return manifest;
}

Manifest writeBackupArchive(data::File& out, const std::vector<ArchiveSource>& sources,
                            std::int64_t mtime) {
  ArchiveWriter writer(out);
  Manifest manifest;
  std::string buffer(kBlock, '\0');
  Sha256 digest;
  for (const ArchiveSource& source : sources) {
    // Taken once, because the entry's size is given before its bytes; the loop then copies exactly
    // that many. A file of 2.5 MiB goes in steps of 1 MiB, 1 MiB and 512 KiB, an empty one in
    // none.
    const std::uint64_t size = source.file->size();
    writer.beginFile(source.name, size, mtime);
    for (std::uint64_t at = 0; at < size;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
      source.file->readAt(at, buffer.data(), want);
      digest.add(buffer.data(), want);
      writer.write(buffer.data(), want);
      at += want;
    }
    // One Sha256 serves all entries in turn, so this relies on hex() leaving it ready for the next
    // file.
    manifest.push_back({source.name, size, digest.hex()});
  }
  // Comes last because the digests are known only once every file has been copied. The manifest
  // does not list itself.
  const std::string text = manifestText(manifest);
  writer.beginFile(std::string(kManifestName), text.size(), mtime);
  writer.write(text.data(), text.size());
  writer.finish();
  return manifest;
}

Manifest verifyBackupArchive(const data::File& in) {
  ArchiveReader reader(in);
  std::map<std::string, ArchivedFile> found;
  std::string manifestBytes;
  bool hasManifest = false;
  std::string buffer(kBlock, '\0');
  Sha256 digest;
  for (ArchiveEntry entry; reader.next(entry);) {
    if (!entry.regularFile) notABackup(in.path(), entry.name + " is not a file");
    if (entry.name == kManifestName) {
      // The size is tested before the resize below, so a damaged entry cannot demand a huge
      // allocation.
      if (hasManifest || entry.size > kLargestManifest) {
        notABackup(in.path(), "it holds more than one manifest, or one far too large");
      }
      hasManifest = true;
      manifestBytes.resize(static_cast<std::size_t>(entry.size));
      std::size_t at = 0;
      // A read may return less than asked, so it repeats until the buffer is full or the entry
      // ends.
      for (std::size_t got;
           at < manifestBytes.size() &&
           (got = reader.read(manifestBytes.data() + at, manifestBytes.size() - at)) > 0;) {
        at += got;
      }
      if (at != manifestBytes.size()) notABackup(in.path(), "its manifest is cut off");
      continue;
    }
    // Without this a second entry of the same name would replace the first in the map and go
    // unnoticed.
    if (found.contains(entry.name)) notABackup(in.path(), "it holds " + entry.name + " twice");
    const std::uint64_t size = digestEntry(reader, digest, buffer);
    found[entry.name] = {entry.name, size, digest.hex()};
  }
  if (!hasManifest) {
    notABackup(in.path(), "it holds no " + std::string(kManifestName));
  }
  Manifest manifest = parseManifest(manifestBytes, in.path());
  std::map<std::string, bool> listed;
  for (const ArchivedFile& file : manifest) {
    // Looking a name up inserts it as false, so only a repeated name reads true here.
    if (listed[file.name]) notABackup(in.path(), "its manifest names " + file.name + " twice");
    listed[file.name] = true;
    const auto it = found.find(file.name);
    if (it == found.end()) notABackup(in.path(), file.name + " is missing from it");
    if (it->second.size != file.size) {
      notABackup(in.path(), file.name + " holds " + std::to_string(it->second.size) +
                                " bytes, its manifest says " + std::to_string(file.size));
    }
    if (it->second.sha256 != file.sha256) {
      notABackup(in.path(), file.name + " differs from its SHA-256 in the manifest");
    }
  }
  // The loop above shows that every listed file is present; this one refuses entries the manifest
  // does not list.
  for (const auto& [name, file] : found) {
    if (!listed.contains(name)) notABackup(in.path(), name + " is not in its manifest");
  }
  return manifest;
}

Manifest writeBackupFile(data::Env& env, const fs::path& path,
                         const std::vector<ArchiveSource>& sources, std::int64_t mtime) {
  // Stands before the try, so the cleanup below cannot remove a file that was already there.
  if (data::fileExists(env, path)) {
    throw DataError(DataError::Kind::kInvalidArgument, path, "already exists; nothing was written",
                    DataError::Remedy::kNone);
  }
  const fs::path temporary = path.parent_path() / (path.filename().string() + ".partial");
  // Clears what an earlier run cut off may have left under this name.
  data::removeQuietly(env, temporary);
  bool renamed = false;
  try {
    Manifest written;
    {
      const std::unique_ptr<data::File> out =
          env.openFile(temporary, data::OpenMode::kCreate, true);
      written = writeBackupArchive(*out, sources, mtime);
      // Synced before the rename, so the final name does not come to stand for contents not yet on
      // disk. The scope then closes the file before it is reopened for reading.
      out->sync();
    }
    const std::unique_ptr<data::File> in = env.openFile(temporary, data::OpenMode::kRead, false);
    // Verifying shows only that the archive agrees with itself; comparing with the manifest from
    // the writing ties it to the bytes read from the sources. The order of files counts too.
    if (verifyBackupArchive(*in) != written) {
      throw DataError(DataError::Kind::kIOError, temporary,
                      "the archive read back differs from what was written");
    }
    data::renameInto(env, temporary, path);
    renamed = true;
    // A bare file name has an empty parent path, which means the current folder.
    env.syncFolder(path.parent_path().empty() ? fs::path(".") : path.parent_path());
    return written;
  } catch (...) {
    // If syncing the folder fails, the archive already has its final name, so that is the one to
    // remove.
    data::removeQuietly(env, renamed ? path : temporary);
    throw;
  }
}

std::string backupFileName(std::string_view stamp) {
  return "folian-backup-" + std::string(stamp) + ".tar.gz";
}

}  // namespace folian::admin
