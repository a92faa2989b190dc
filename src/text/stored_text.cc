#include "text/stored_text.h"

#include <array>

#include "text/cp437.h"
#include "text/utf8.h"

namespace folian::text {

namespace {

// The UTF-8 of each byte, made once: up to three bytes and their number.
struct Encoded {
  char bytes[4] = {};
  std::uint8_t size = 0;
};

const std::array<Encoded, 256>& encodedBytes() {
  static const std::array<Encoded, 256> table = [] {
    std::array<Encoded, 256> made;
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8;
      appendUtf8(byte == 0 ? U' ' : cp437ToUnicode(static_cast<std::uint8_t>(byte)), utf8);
      Encoded& entry = made[static_cast<std::size_t>(byte)];
      utf8.copy(entry.bytes, utf8.size());
      entry.size = static_cast<std::uint8_t>(utf8.size());
    }
    return made;
  }();
  return table;
}

}  // namespace

std::string_view storedByteUtf8(std::uint8_t byte) {
  const Encoded& entry = encodedBytes()[byte];
  return {entry.bytes, entry.size};
}

void appendStoredUtf8(std::string& out, std::string_view bytes) {
  const std::array<Encoded, 256>& table = encodedBytes();
  const auto plain = [](char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    return value >= 0x20 && value < 0x7F;
  };
  // Runs of printable ASCII, most of a catalog's text, go in whole; each other byte by its table.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && plain(bytes[end])) ++end;
    out.append(bytes.data() + at, end - at);
    for (at = end; at < bytes.size() && !plain(bytes[at]); ++at) {
      const Encoded& entry = table[static_cast<std::uint8_t>(bytes[at])];
      out.append(entry.bytes, entry.size);
    }
  }
}

}  // namespace folian::text
