#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace folian::admin {

// What an import reads: `read(buffer, size)` fills up to `size` bytes and returns how many, 0 at
// the end; it throws to say that the input cannot be read.
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t size)>;

// A stream of bytes read a block at a time, with the number of the line being read (lines end at
// LF, at CR LF or at a CR alone).
class ByteInput {
 public:
  explicit ByteInput(ReadBytes read) : read_(std::move(read)), buffer_(kBlock) {}

  // The next byte (0-255) without taking it, or -1 at the end.
  int peek() {
    if (at_ == size_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  // Takes the next byte; -1 at the end. A line end moves the line count on.
  int get() {
    const int byte = peek();
    if (byte < 0) return byte;
    ++at_;
    if (byte == '\n' || (byte == '\r' && peek() != '\n')) ++line_;
    return byte;
  }
  // The bytes up to the first of `stops` (a table of 256 flags), appended to `out` and taken.
  // Never takes a line end unless `stops` holds it.
  void takeUntil(const bool (&stops)[256], std::string& out) {
    for (;;) {
      if (at_ == size_ && !refill()) return;
      std::size_t end = at_;
      while (end < size_ && !stops[static_cast<unsigned char>(buffer_[end])]) ++end;
      out.append(buffer_.data() + at_, end - at_);
      at_ = end;
      if (end < size_) return;
    }
  }
  // The line the next byte stands on, from 1.
  std::size_t line() const { return line_; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  bool refill() {
    size_ = read_(buffer_.data(), buffer_.size());
    at_ = 0;
    return size_ > 0;
  }

  ReadBytes read_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, size_ = 0;
  std::size_t line_ = 1;
};

}  // namespace folian::admin
