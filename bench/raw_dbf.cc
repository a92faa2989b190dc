/*
 * Reads and writes dBASE III tables as plain bytes through positioned file calls. Reading turns
 * the header and descriptors into a layout of field offsets and checks it against the record
 * length. Writing gathers padded records in a buffer, puts them behind a gap left for the header,
 * and fills that gap at the end, when the record count is known. Failed file calls throw with the
 * path and the system's reason.
 */
#include "raw_dbf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace folian::bench {

namespace {

// The reason comes from errno, so call this straight after the failed call, before anything else
// can change it.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

std::uint32_t readU16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t readU32(const unsigned char* p) {
  // The top byte is widened to unsigned before the shift, since 80h or more moved up 24 bits does
  // not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void putU16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>((v >> 8) & 0xff);
}
void putU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

constexpr std::size_t kWriteBuffer = 8u << 20;

}  // namespace

Fd::Fd(const std::filesystem::path& path, int flags, int mode)
    : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
  if (fd_ < 0) fail(path, "cannot open");
}

Fd::~Fd() {
  ::close(fd_);
}

std::size_t Fd::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // pread may return less than asked, so the loop goes on from where it stopped, retries after a
  // signal and takes 0 as the end of the file. Callers compare the returned count with the size
  // they wanted to notice a short file.
  while (done < size) {
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path_, "cannot read at offset " + std::to_string(offset + done));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void Fd::writeAt(std::uint64_t offset, const void* buffer, std::size_t size) const {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path_, "cannot write at offset " + std::to_string(offset + done));
    done += static_cast<std::size_t>(n);
  }
}

void Fd::sync() const {
  if (::fsync(fd_) != 0) fail(path_, "cannot flush to disk");
}

// The reference points into `fields` and holds only while that vector is left unchanged.
const RawField& RawDbfLayout::field(std::string_view name) const {
  for (const RawField& f : fields) {
    if (f.name == name) return f;
  }
  throw std::runtime_error("the table has no field " + std::string(name));
}

RawDbfLayout readRawDbfLayout(const Fd& fd) {
  unsigned char header[32];
  if (fd.readAt(0, header, sizeof header) != sizeof header) {
    throw std::runtime_error(fd.path().string() + ": shorter than a table header");
  }
  RawDbfLayout layout;
  layout.records = readU32(header + 4);
  layout.headerLength = readU16(header + 8);
  layout.recordLength = readU16(header + 10);
  // A header length of 32 or less gives no descriptors rather than a difference that wraps around.
  std::string descriptors(layout.headerLength > 32 ? layout.headerLength - 32 : 0, '\0');
  if (fd.readAt(32, descriptors.data(), descriptors.size()) != descriptors.size()) {
    throw std::runtime_error(fd.path().string() + ": the field descriptors are cut short");
  }
  std::size_t offset = 0;
  // Offsets are summed from the widths: widths 30 and 5 give offsets 0 and 30, and the record
  // length must then be 36, one byte being the deletion flag. The walk ends at 0Dh or when fewer
  // than 32 bytes are left.
  for (std::size_t at = 0; at + 32 <= descriptors.size() && descriptors[at] != '\x0d'; at += 32) {
    RawField field;
    field.name = std::string(descriptors.c_str() + at, ::strnlen(descriptors.c_str() + at, 11));
    field.type = descriptors[at + 11];
    field.width = static_cast<unsigned char>(descriptors[at + 16]);
    field.offset = offset;
    offset += field.width;
    layout.fields.push_back(std::move(field));
  }
  if (offset + 1 != layout.recordLength) {
    throw std::runtime_error(fd.path().string() + ": field widths do not add up to the record");
  }
  return layout;
}

std::string rawDbfHeader(std::span<const RawField> fields, std::uint32_t records) {
  std::string header(32 + 32 * fields.size() + 1, '\0');
  std::size_t recordLength = 1;
  for (const RawField& f : fields) recordLength += f.width;
  header[0] = 0x03;
  header[1] = 126;  // a fixed date keeps the files identical from run to run
  header[2] = 1;
  header[3] = 1;
  putU32(&header[4], records);
  putU16(&header[8], static_cast<std::uint32_t>(header.size()));
  putU16(&header[10], static_cast<std::uint32_t>(recordLength));
  header[29] = 0x01;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = &header[32 + 32 * i];
    // At most 10 of the name's 11 bytes are filled, so a zero always ends it.
    std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].width);
  }
  header.back() = 0x0d;
  return header;
}

RawDbfWriter::RawDbfWriter(const std::filesystem::path& path,
                           std::span<const catalog::FieldLayout> fields)
    : fd_(path, O_WRONLY | O_CREAT | O_TRUNC) {
  std::size_t offset = 0;
  for (const catalog::FieldLayout& f : fields) {
    layout_.fields.push_back(
        {std::string(f.name), f.type, offset, static_cast<std::size_t>(f.width)});
    offset += static_cast<std::size_t>(f.width);
  }
  layout_.recordLength = static_cast<std::uint32_t>(offset + 1);
  layout_.headerLength = static_cast<std::uint32_t>(32 + 32 * fields.size() + 1);
  // A flush comes only after a record has brought the buffer to kWriteBuffer or past it, so room
  // for one more record keeps the buffer from being reallocated.
  buffer_.reserve(kWriteBuffer + layout_.recordLength);
}

void RawDbfWriter::append(std::span<const std::string_view> values) {
  if (values.size() != layout_.fields.size()) {
    throw std::runtime_error(fd_.path().string() + ": a record needs one value per field");
  }
  buffer_ += ' ';
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t width = layout_.fields[i].width;
    // substr cuts a value that is too long, and the append below pads a short one: for width 5,
    // "AB" gains three blanks. Every record thus has the same length, which finding records by
    // offset relies on.
    const std::string_view value = values[i].substr(0, width);
    buffer_ += value;
    buffer_.append(width - value.size(), ' ');
  }
  ++layout_.records;
  if (buffer_.size() >= kWriteBuffer) flush();
}

void RawDbfWriter::flush() {
  // Records start right after the header's place, which stays unwritten until finish().
  fd_.writeAt(layout_.headerLength + written_, buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
}

// Call once, after the last append: records still in the buffer reach the file only here. The data
// is not synced to disk.
void RawDbfWriter::finish() {
  buffer_ += '\x1a';
  flush();
  const std::string header = rawDbfHeader(layout_.fields, layout_.records);
  fd_.writeAt(0, header.data(), header.size());
}

}  // namespace folian::bench
