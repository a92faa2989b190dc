#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devices/byte_sink.h"

namespace folian::devices {

// Output that could not be written: the file, and what the system said.
class OutputError : public std::runtime_error {
 public:
  OutputError(std::filesystem::path file, std::string reason);
  const std::filesystem::path& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::string reason_;
};

// Renames `from` over `to` and returns 0, or the error number. The file that was at `to` goes
// when its last descriptor closes, as the system then drops its pages, which for a file of
// hundreds of megabytes takes a tenth of a second: that close is made on a thread of its own,
// so the caller does not wait for it.
int renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// A descriptor just opened, and the name that stands for its file in messages.
struct OpenedFile {
  int fd;
  std::filesystem::path name;
};

// Writes to an open descriptor through a buffer. Owns the descriptor.
class BufferedOutput {
 public:
  explicit BufferedOutput(OpenedFile file);
  ~BufferedOutput();
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Throw OutputError naming the file when a write fails.
  // Inline: a long output hands over many short pieces (a label, a field, a line end).
  void put(std::string_view bytes) {
    if (bytes.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    putPastBuffer(bytes);
  }
  void flush();
  // From now on, every few megabytes written are handed to the disk at once (without waiting),
  // so a file that is synced when complete has little left to write by then.
  void startWritingBack() { writeBack_ = true; }
  int fd() const { return fd_; }
  const std::filesystem::path& name() const { return name_; }

 private:
  void putPastBuffer(std::string_view bytes);
  void writeAll(const char* data, std::size_t size);

  int fd_;
  std::filesystem::path name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool writeBack_ = false;
  std::uint64_t written_ = 0;      // bytes written to the file
  std::uint64_t writtenBack_ = 0;  // bytes handed to the disk
};

// A file that takes the place of `target` only when it is complete. The bytes go to a new file
// of a temporary name in the target's folder (".NAME.XXXXXX", catalog::isOutputTemporary),
// locked while it is written; commit() makes sure they are on the disk, renames that file over
// the target and makes the rename durable (the folder synced). Until then, and whenever
// anything fails, the target stays as it was: the temporary file is removed. A temporary of the
// same target that no writer holds (one a killed writer left) is removed when the next one is
// made. A symbolic link at the target's name is itself
// replaced, never written through; a directory there is refused before anything is written.
class ReplacingFile final : public ByteSink {
 public:
  // Throws OutputError when the new file cannot be made (a folder that cannot be written, a
  // directory at the target's name).
  explicit ReplacingFile(std::filesystem::path target);
  ~ReplacingFile() override;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void put(std::string_view bytes) override { out_.put(bytes); }
  // Throws OutputError (the file as it was is kept).
  void commit();
  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  BufferedOutput out_;
  bool committed_ = false;
};

// A temporary file without a name in the folder for temporary files, that collects output for
// another program to read: finish() hands it over from its first byte. It disappears when it
// is destroyed.
class SpoolFile final : public ByteSink {
 public:
  // Throws OutputError when no temporary file can be made.
  SpoolFile();
  void put(std::string_view bytes) override;
  // Writes out what is buffered and rewinds: a descriptor to read the bytes from the first.
  int finish();

 private:
  BufferedOutput out_;
};

}  // namespace folian::devices
