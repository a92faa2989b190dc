// folian-admin repair: a table's header and end mended exactly, every record kept.
#include "admin/repair.h"

#include <algorithm>

#include "admin/admin_files.h"
#include "catalog/catalog.h"
#include "catalog/catalog_files.h"
#include "data/dbf.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"

namespace folian::admin {

namespace {

using Kind = data::DataError::Kind;
using Remedy = data::DataError::Remedy;
namespace fs = std::filesystem;

std::uint16_t get16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}
std::uint32_t get32(const std::string& bytes, std::size_t at) {
  return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}
void put(data::File& file, std::uint64_t at, std::uint32_t value, std::size_t size) {
  char bytes[4];
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  file.writeAt(at, bytes, size);
}

// Sets a header length or record length that disagrees with the field descriptors from them,
// when exactly one choice makes the file hold whole records from there on. Returns what it
// changed, or "" when it changed nothing.
std::string mendLengths(data::File& file, const std::string& name) {
  const std::uint64_t size = file.size();
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 32 + 32 * 256 + 2)),
                   '\0');
  file.readAt(0, head.data(), head.size());
  const std::uint32_t count = get32(head, data::dbf::kCountOffset);
  const std::uint16_t headerLength = get16(head, data::dbf::kHeaderLengthOffset);
  const std::uint16_t recordLength = get16(head, data::dbf::kRecordLengthOffset);
  std::size_t end = data::dbf::kHeaderSize;
  std::uint32_t fields = 1;
  for (; end < head.size() && static_cast<unsigned char>(head[end]) != data::dbf::kDescriptorEnd;
       end += data::dbf::kDescriptorSize) {
    if (end + data::dbf::kDescriptorSize > head.size()) return "";
    fields += static_cast<unsigned char>(head[end + data::dbf::kFieldLengthOffset]);
  }
  if (end >= head.size() || fields > 0xFFFF) return "";
  char last = 0;
  file.readAt(size - 1, &last, 1);
  const std::uint64_t eof = static_cast<unsigned char>(last) == data::dbf::kEndOfFile ? 1 : 0;
  std::vector<std::uint16_t> fits;
  for (std::size_t candidate : {end + 1, end + 2}) {
    if (candidate == end + 2 && (candidate > head.size() || head[end + 1] != '\0')) continue;
    if (candidate + eof > size) continue;
    const std::uint64_t data = size - candidate - eof;
    if (data % fields != 0 || data / fields < count) continue;
    if (data > 0 && head.size() > candidate && head[candidate] != data::dbf::kLive &&
        head[candidate] != data::dbf::kDeleted) {
      continue;
    }
    fits.push_back(static_cast<std::uint16_t>(candidate));
  }
  if (fits.size() != 1) return "";
  std::string done;
  if (fits.front() != headerLength) {
    put(file, data::dbf::kHeaderLengthOffset, fits.front(), 2);
    done += name + ": set the header length at offset 8 from " + std::to_string(headerLength) +
            " to " + std::to_string(fits.front()) + ", where the field descriptors end";
  }
  if (fields != recordLength) {
    put(file, data::dbf::kRecordLengthOffset, fields, 2);
    done += std::string(done.empty() ? name + ": set" : "; set") +
            " the record length at offset 10 from " + std::to_string(recordLength) + " to " +
            std::to_string(fields) + ", 1 + the field lengths";
  }
  return done;
}

// True when any index of `catalog` holds keys for records after the header's count.
bool indexesCountMore(data::Env& env, const fs::path& directory, const catalog::Catalog* catalog,
                      std::uint32_t count) {
  if (catalog == nullptr) return false;
  for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
    try {
      // Read under the lock repairTable holds.
      data::NtxIndex ntx = data::NtxIndex::open(env.openFile(
          data::findFile(env, directory, index.name, ".NTX"), data::OpenMode::kRead, false));
      if (ntx.size() > count) return true;
    } catch (const data::DataError& error) {
      if (error.kind() == Kind::kLocked) throw;
      // A missing or damaged index says nothing either way.
    }
  }
  return false;
}

bool allBlank(const data::File& file, std::uint64_t from, std::uint64_t bytes) {
  std::string data(static_cast<std::size_t>(bytes), '\0');
  file.readAt(from, data.data(), data.size());
  return data.find_first_not_of(' ') == std::string::npos;
}

// A count the file cannot hold set to the whole records it does hold. Returns what it changed,
// or "" when the count is not what is wrong.
std::string mendCount(data::File& file, const std::string& name) {
  std::string head(data::dbf::kHeaderSize, '\0');
  file.readAt(0, head.data(), head.size());
  const std::uint16_t headerLength = get16(head, data::dbf::kHeaderLengthOffset);
  const std::uint16_t recordLength = get16(head, data::dbf::kRecordLengthOffset);
  const std::uint32_t count = get32(head, data::dbf::kCountOffset);
  if (recordLength == 0 || headerLength > file.size() ||
      (file.size() - headerLength) / recordLength >= count) {
    return "";
  }
  const auto whole = static_cast<std::uint32_t>((file.size() - headerLength) / recordLength);
  put(file, data::dbf::kCountOffset, whole, 4);
  return name + ": set the record count at offset 4 from " + std::to_string(count) + " to " +
         std::to_string(whole) + ", the whole records the file holds";
}

// The layout of the table in `file`, its header's lengths and count mended first where they
// are what keeps it from decoding (a few rounds: one fault can hide another). Throws what
// cannot be mended so.
data::DbfLayout decodeMending(data::File& file, const std::string& name,
                              std::vector<std::string>& done) {
  for (int attempt = 0;; ++attempt) {
    try {
      return data::decodeDbfLayout(file);
    } catch (const data::DataError& error) {
      if (error.remedy() != Remedy::kRepairTable || attempt == 2) throw;
      std::string mended = mendLengths(file, name);
      if (mended.empty()) mended = mendCount(file, name);
      if (mended.empty()) throw;
      done.push_back(std::move(mended));
    }
  }
}

// What stands after the counted records: whole ones counted again when an index knows them or
// they hold anything, then the rest cut off, the file ending with its 1Ah.
void mendEnd(data::Env& env, const fs::path& directory, const catalog::Catalog* catalog,
             data::File& file, const std::string& name, data::DbfLayout layout,
             std::vector<std::string>& done) {
  std::uint32_t count = layout.count;
  if (layout.uncommittedRecords != 0) {
    const std::uint64_t from = layout.endOfRecords();
    const std::uint64_t bytes = layout.uncommittedRecords * layout.recordLength;
    if (indexesCountMore(env, directory, catalog, layout.count) || !allBlank(file, from, bytes)) {
      count = static_cast<std::uint32_t>(layout.count + layout.uncommittedRecords);
      put(file, data::dbf::kCountOffset, count, 4);
      done.push_back(name + ": set the record count at offset 4 from " +
                     std::to_string(layout.count) + " to " + std::to_string(count) +
                     ", counting the whole records after it");
    }
  }
  layout.count = count;
  const std::uint64_t end = layout.endOfRecords();
  if (end + 1 != layout.fileSize) {
    const char mark = static_cast<char>(data::dbf::kEndOfFile);
    file.truncate(end);
    file.writeAt(end, &mark, 1);
    if (layout.fileSize > end) {
      done.push_back(name + ": removed " + std::to_string(layout.fileSize - end) +
                     " bytes after record " + std::to_string(count) + " that no write had counted");
    }
  }
}

std::vector<std::string> repairTable(data::Env& env, const fs::path& directory,
                                     std::string_view table, const catalog::Catalog* catalog) {
  std::vector<std::string> done;
  const fs::path path = data::findFile(env, directory, table, ".DBF");
  if (!data::fileExists(env, path)) return done;
  const std::string name = path.filename().string();
  std::unique_ptr<data::File> file = env.openFile(path, data::OpenMode::kReadWrite, true);
  // The indexes too: nothing is repaired under a program that has any file of the catalog.
  std::vector<std::unique_ptr<data::File>> locks;
  if (catalog != nullptr) {
    for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
      locks.push_back(lockForWriting(env, data::findFile(env, directory, index.name, ".NTX")));
    }
  }
  const data::DbfLayout layout = decodeMending(*file, name, done);
  mendEnd(env, directory, catalog, *file, name, layout, done);
  file->sync();
  return done;
}

}  // namespace

std::vector<std::string> repairTables(const fs::path& directory, data::Env& env) {
  std::vector<std::string> done;
  for (std::string& line : repairTable(env, directory, catalog::kUsageTable, nullptr)) {
    done.push_back(line);
  }
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    for (std::string& line : repairTable(env, directory, catalog.table, &catalog)) {
      done.push_back(line);
    }
  }
  return done;
}

}  // namespace folian::admin
