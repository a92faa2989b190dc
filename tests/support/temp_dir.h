/*
 * Gives tests a scratch folder that lives as long as its TempDir object, with helpers to read and
 * write whole files as bytes and to put empty tables in it.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/env.h"

namespace folian::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folian-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so it needs the string's own buffer; path_ is
    // taken afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, closed when the statement ends, so the bytes can be read back at
  // once.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Creates an empty table NAME.DBF in `dir`.
inline void createTable(const std::filesystem::path& dir, std::string_view name,
                        const std::vector<data::DbfFieldSpec>& fields) {
  data::DbfFile::create(
      data::posixEnv().openFile(dir / (std::string(name) + ".DBF"), data::OpenMode::kCreate, false),
      fields, {1999, 1, 2});
}

}  // namespace folian::testing
