/*
 * Joins libarchive's streaming to the File interface, for writing and for reading. libarchive
 * calls writeBlock or readBlock with the object as its context, and each keeps its own offset into
 * the File. An exception must not pass through libarchive's C frames, so the callbacks store it in
 * fileError_ and return -1, and fail() rethrows it once control is back in C++. A writer needs
 * beginFile, then write, for each file, and finish at the end; a reader alternates next and read.
 */
#include "admin/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "data/error.h"

namespace folian::admin {

namespace {

using data::DataError;

std::string errorOf(struct archive* archive) {
  const char* text = archive_error_string(archive);
  // libarchive gives null when no error text is set, and a std::string cannot be built from null.
  return text != nullptr ? text : "unknown error";
}

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

}  // namespace

ArchiveWriter::ArchiveWriter(data::File& out) : out_(out), archive_(archive_write_new()) {
  if (archive_ == nullptr) throw std::bad_alloc();
  const std::string level = std::to_string(kArchiveCompressionLevel);
  // One byte in the last block means it is not padded out to the full block size.
  if (archive_write_add_filter_gzip(archive_) != ARCHIVE_OK ||
      archive_write_set_format_ustar(archive_) != ARCHIVE_OK ||
      archive_write_set_filter_option(archive_, "gzip", "compression-level", level.c_str()) !=
          ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(archive_, 1) != ARCHIVE_OK ||
      archive_write_open(archive_, this, nullptr, &ArchiveWriter::writeBlock, nullptr) !=
          ARCHIVE_OK) {
    // Copied before the free, since the text belongs to the handle. The destructor does not run
    // when a constructor throws, so the handle is freed here.
    const std::string what = errorOf(archive_);
    archive_write_free(archive_);
    throw DataError(DataError::Kind::kIOError, out.path(), "cannot start the archive: " + what);
  }
}

ArchiveWriter::~ArchiveWriter() {
  // An archive not finished is dropped as it stands; its file is the caller's to remove.
  archive_write_fail(archive_);
  // Freeing a handle still open would close it and write the archive's tail; marked as failed, it
  // writes nothing more.
  archive_write_free(archive_);
}

long ArchiveWriter::writeBlock(struct archive*, void* self, const void* bytes, std::size_t size) {
  auto* writer = static_cast<ArchiveWriter*>(self);
  try {
    writer->out_.writeAt(writer->offset_, bytes, size);
    // Moves only after the write succeeded: blocks of 10240 bytes land at 0, 10240, 20480.
    writer->offset_ += size;
    return static_cast<long>(size);
  } catch (...) {
    writer->fileError_ = std::current_exception();
    return -1;
  }
}

void ArchiveWriter::fail(const std::string& what) {
  // The File's own exception comes first, as it says more than libarchive's text about a failed
  // callback.
  if (fileError_) std::rethrow_exception(fileError_);
  throw DataError(DataError::Kind::kIOError, out_.path(), what + ": " + errorOf(archive_),
                  DataError::Remedy::kNone);
}

void ArchiveWriter::beginFile(const std::string& name, std::uint64_t size, std::int64_t mtime) {
  const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       &archive_entry_free);
  if (!entry) throw std::bad_alloc();
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(mtime), 0);
  // Also completes the previous entry. A warning counts as failure too, as anything but ARCHIVE_OK
  // throws.
  if (archive_write_header(archive_, entry.get()) != ARCHIVE_OK) fail("cannot add " + name);
}

void ArchiveWriter::write(const char* bytes, std::size_t size) {
  // libarchive may take less than offered, and takes 0 once the entry's declared size is used up:
  // 12 bytes for an entry of 10 go in as 10, then the next round throws.
  while (size > 0) {
    const la_ssize_t written = archive_write_data(archive_, bytes, size);
    if (written <= 0) fail("cannot write to the archive");
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void ArchiveWriter::finish() {
  // Closing still sends buffered data through writeBlock, so a File failure can first show here.
  if (archive_write_close(archive_) != ARCHIVE_OK) fail("cannot finish the archive");
}

ArchiveReader::ArchiveReader(const data::File& in)
    : in_(in), archive_(archive_read_new()), buffer_(kReadBlock, '\0') {
  if (archive_ == nullptr) throw std::bad_alloc();
  unsigned char magic[2] = {0, 0};
  // Kept to choose the error message and for the check in next(); a file shorter than two bytes
  // counts as not gzip.
  gzip_ = in.readSome(0, magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  if (archive_read_support_filter_gzip(archive_) != ARCHIVE_OK ||
      archive_read_support_format_tar(archive_) != ARCHIVE_OK ||
      archive_read_open(archive_, this, nullptr, &ArchiveReader::readBlock, nullptr) !=
          ARCHIVE_OK) {
    std::exception_ptr fileError = fileError_;
    const std::string what = errorOf(archive_);
    archive_read_free(archive_);
    if (fileError) std::rethrow_exception(fileError);
    throw DataError(DataError::Kind::kCorruption, in.path(),
                    std::string(gzip_ ? "the archive is damaged or cut off"
                                      : "not a tar archive compressed with gzip") +
                        " (" + what + ")",
                    DataError::Remedy::kNone);
  }
}

ArchiveReader::~ArchiveReader() {
  archive_read_free(archive_);
}

long ArchiveReader::readBlock(struct archive*, void* self, const void** bytes) {
  auto* reader = static_cast<ArchiveReader*>(self);
  try {
    const std::size_t got =
        reader->in_.readSome(reader->offset_, reader->buffer_.data(), reader->buffer_.size());
    // A read of 0 bytes tells libarchive the file has ended. The buffer is a member because
    // libarchive uses it after this call returns, until it asks for the next block.
    reader->offset_ += got;
    *bytes = reader->buffer_.data();
    return static_cast<long>(got);
  } catch (...) {
    reader->fileError_ = std::current_exception();
    return -1;
  }
}

void ArchiveReader::fail(const std::string& what) {
  if (fileError_) std::rethrow_exception(fileError_);
  throw DataError(DataError::Kind::kCorruption, in_.path(), what + " (" + errorOf(archive_) + ")",
                  DataError::Remedy::kNone);
}

bool ArchiveReader::next(ArchiveEntry& entry) {
  struct archive_entry* header = nullptr;
  // Skips whatever the caller left unread of the current entry.
  const int status = archive_read_next_header(archive_, &header);
  if (status == ARCHIVE_EOF) return false;
  if (status != ARCHIVE_OK) {
    fail(first_ && !gzip_ ? "not a tar archive compressed with gzip"
                          : "the archive is damaged or cut off");
  }
  // libarchive also accepts an uncompressed tar without being asked to, so the filter it really
  // chose is checked, once, at the first entry.
  if (first_ && (!gzip_ || archive_filter_code(archive_, 0) != ARCHIVE_FILTER_GZIP)) {
    throw DataError(DataError::Kind::kCorruption, in_.path(),
                    "not a tar archive compressed with gzip", DataError::Remedy::kNone);
  }
  first_ = false;
  const char* name = archive_entry_pathname(header);
  entry.name = name != nullptr ? name : "";
  entry.size = static_cast<std::uint64_t>(archive_entry_size(header));
  entry.regularFile = archive_entry_filetype(header) == AE_IFREG;
  return true;
}

std::size_t ArchiveReader::read(char* bytes, std::size_t size) {
  const la_ssize_t got = archive_read_data(archive_, bytes, size);
  // Only negative results are failures; 0 is the entry's end.
  if (got < 0) fail("the archive is damaged or cut off");
  return static_cast<std::size_t>(got);
}

}  // namespace folian::admin
