/*
 * Reads a file into a string, changes single bytes or little-endian numbers in it, and writes it
 * back whole. The functions that take an offset throw std::out_of_range past the end, and none of
 * them alters the length; only truncateTo() does.
 */
#pragma once

// Byte-poking helpers for tests of damaged files: work on the bytes of a file in memory, or on a
// file on disk through damageFile().

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace folian::testing {

// A size above the current one lengthens the string with zero bytes.
inline void truncateTo(std::string& bytes, std::size_t size) {
  bytes.resize(size);
}

// Bits set in `mask` are inverted, so the default turns 0x0F into 0xF0, and the same call twice
// restores the byte.
inline void flipByte(std::string& bytes, std::size_t offset, unsigned char mask = 0xFF) {
  bytes.at(offset) = static_cast<char>(static_cast<unsigned char>(bytes.at(offset)) ^ mask);
}

inline void pokeBytes(std::string& bytes, std::size_t offset, std::string_view data) {
  if (offset + data.size() > bytes.size()) throw std::out_of_range("pokeBytes past the end");
  bytes.replace(offset, data.size(), data);
}

inline void poke16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  const char data[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  pokeBytes(bytes, offset, std::string_view(data, 2));
}

// Low half first: 0x12345678 is stored as 78 56 34 12.
inline void poke32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  poke16(bytes, offset, static_cast<std::uint16_t>(value));
  poke16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint32_t peek16(const std::string& bytes, std::size_t offset) {
  // The casts keep a byte of 0x80 or more from being sign-extended into the higher bits.
  return static_cast<unsigned char>(bytes.at(offset)) |
         (std::uint32_t(static_cast<unsigned char>(bytes.at(offset + 1))) << 8);
}

inline std::uint32_t peek32(const std::string& bytes, std::size_t offset) {
  return peek16(bytes, offset) | (peek16(bytes, offset + 2) << 16);
}

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Applies `change` (a function of std::string&) to the bytes of the file at `path`.
template <typename Change>
void damageFile(const std::filesystem::path& path, Change&& change) {
  // The file is written only after `change` returns, so one that throws leaves it as it was.
  std::string bytes = readWholeFile(path);
  change(bytes);
  writeWholeFile(path, bytes);
}

}  // namespace folian::testing
