#pragma once

#include <string>
#include <string_view>

namespace folian::devices {

// Where a stream of output bytes goes: a spool file, a text file, a string in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `bytes` as they are. May throw OutputError (output_file.h) when they cannot be kept.
  virtual void put(std::string_view bytes) = 0;
};

// Keeps every byte in a string.
class StringSink final : public ByteSink {
 public:
  void put(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace folian::devices
