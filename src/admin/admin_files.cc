/*
 * Opens an existing file read-write under a lock; a missing one never reaches openFile.
 */
#include "admin/admin_files.h"

namespace folian::admin {

std::unique_ptr<data::File> lockForWriting(data::Env& env, const std::filesystem::path& path) {
  if (!data::fileExists(env, path)) return nullptr;
  return env.openFile(path, data::OpenMode::kReadWrite, true);
}

}  // namespace folian::admin
