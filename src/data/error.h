#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace folian::data {

// The one error type of the table engine. Every failure names the file it concerns and says what
// is wrong with it, in words a user can act on.
class DataError : public std::runtime_error {
 public:
  enum class Kind {
    kNotFound,         // a table or index file does not exist
    kCorruption,       // a file exists but its contents are damaged or inconsistent
    kIOError,          // reading or writing failed (full disk, permissions, device error)
    kLocked,           // another program has the file open
    kUnsupported,      // a well-formed file that uses something the catalog cannot handle
    kInvalidArgument,  // a caller asked for something that does not exist (unknown field, ...)
  };

  DataError(Kind kind, std::filesystem::path file, const std::string& message)
      : std::runtime_error(file.empty() ? message : file.filename().string() + ": " + message),
        kind_(kind),
        file_(std::move(file)) {}

  Kind kind() const { return kind_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  Kind kind_;
  std::filesystem::path file_;
};

}  // namespace folian::data
