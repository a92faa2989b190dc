#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "data/ascii.h"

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

  // What mends the fault, for the one place that advises the user (advice.h). The message
  // itself states only the fact.
  enum class Remedy {
    kNone,            // nothing to mend: the operation failed and changed nothing
    kRebuildIndexes,  // an index is missing or does not match its table: reindex
    kRepairTable,     // a table's header or end is damaged in a way repair can mend exactly
    kRestoreTable,    // a table is missing or damaged beyond what a command can mend
    kFinishInit,      // the folder holds what an interrupted init left: init again
    kCreateCatalog,   // the folder holds no catalog at all: init creates one
    kLeaveOther,      // another program has the file
    kRemoveLeftover,  // a file a cut-off run left, which nothing needs: remove it
  };

  // The remedy follows from the kind and the file: an index's fault is mended by rebuilding
  // the indexes, a table's only from a copy, unless the one who found it knows better.
  DataError(Kind kind, const std::filesystem::path& file, const std::string& message)
      : DataError(kind, file, message, defaultRemedy(kind, file)) {}
  DataError(Kind kind, std::filesystem::path file, const std::string& message, Remedy remedy)
      : std::runtime_error(file.empty() ? message : file.filename().string() + ": " + message),
        kind_(kind),
        remedy_(remedy),
        file_(std::move(file)),
        detail_(message) {}

  Kind kind() const { return kind_; }
  Remedy remedy() const { return remedy_; }
  const std::filesystem::path& file() const { return file_; }
  // The message without the file's name in front.
  const std::string& detail() const { return detail_; }

  static Remedy defaultRemedy(Kind kind, const std::filesystem::path& file) {
    switch (kind) {
      case Kind::kNotFound:
      case Kind::kCorruption:
      case Kind::kUnsupported:
        if (file.empty()) return Remedy::kNone;
        return isIndexFile(file) ? Remedy::kRebuildIndexes : Remedy::kRestoreTable;
      case Kind::kLocked:
        return Remedy::kLeaveOther;
      case Kind::kIOError:
      case Kind::kInvalidArgument:
        return Remedy::kNone;
    }
    return Remedy::kNone;
  }

  static bool isIndexFile(const std::filesystem::path& file) {
    return sameIgnoringCase(file.extension().string(), ".NTX");
  }

 private:
  Kind kind_;
  Remedy remedy_;
  std::filesystem::path file_;
  std::string detail_;
};

}  // namespace folian::data
