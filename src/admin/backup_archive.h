#pragma once

// A backup of a catalog folder: a tar archive compressed with gzip (archive.h) holding the
// folder's files by their names, then the manifest, folian-backup.manifest, a text of lines
// each ended by '\n':
//
//   LINE                          MEANING
//   folian-backup 1               what the archive is, and the version of its layout
//   SHA256 SIZE NAME              one a file of the archive: its SHA-256 in 64 lower-case hex
//                                 digits, its size in bytes (decimal), its name
//
// An archive is a backup when it holds the manifest, every file the manifest names once with
// that size and digest, and nothing else.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/env.h"
#include "data/file.h"

namespace folian::admin {

inline constexpr std::string_view kManifestName = "folian-backup.manifest";

struct ArchivedFile {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  bool operator==(const ArchivedFile&) const = default;
};
using Manifest = std::vector<ArchivedFile>;

std::string manifestText(const Manifest& manifest);
// Throws DataError (kCorruption) naming `archive` for a text that is no manifest.
Manifest parseManifest(std::string_view text, const std::filesystem::path& archive);

// One file to put into an archive: its name there, and the file open for reading (its size
// as it stands when the archive is written).
struct ArchiveSource {
  std::string name;
  const data::File* file = nullptr;
};

// Writes the archive of `sources` into `out` (empty), each entry dated `mtime`, and returns its
// manifest. Throws DataError.
Manifest writeBackupArchive(data::File& out, const std::vector<ArchiveSource>& sources,
                            std::int64_t mtime);

// Reads the whole archive `in` and checks it is a backup (above): returns its manifest. Throws
// DataError (kCorruption, naming the archive and what is wrong) otherwise.
Manifest verifyBackupArchive(const data::File& in);

// Writes the archive of `sources` to `path` as a backup is made: under a temporary name beside
// it (PATH.partial), made durable, read back and checked against its manifest, and only then
// renamed into place, its folder made durable. Refuses (kInvalidArgument) a `path` that exists.
// A failure removes the temporary, so it leaves no file that looks like a backup. Returns the
// manifest.
Manifest writeBackupFile(data::Env& env, const std::filesystem::path& path,
                         const std::vector<ArchiveSource>& sources, std::int64_t mtime);

// The name of a backup taken at `stamp` ("YYYYMMDD-HHMMSS"): folian-backup-STAMP.tar.gz.
std::string backupFileName(std::string_view stamp);

}  // namespace folian::admin
