// Placeholder until the NTX implementation is merged: lets Table link and open tables without
// indexes; every index operation reports that indexes are not available.
#include "data/ntx.h"

#include "data/error.h"

namespace folian::data {

struct NtxIndex::Impl {};
struct NtxIndex::Cursor::State {};

namespace {
[[noreturn]] void unavailable() {
  throw DataError(DataError::Kind::kUnsupported, {}, "index files are not available in this build");
}
}  // namespace

NtxIndex NtxIndex::open(std::unique_ptr<File>) {
  unavailable();
}
void NtxIndex::build(File&, std::string_view, int,
                     const std::function<std::optional<IndexEntry>()>&) {
  unavailable();
}
NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::NtxIndex(NtxIndex&&) noexcept = default;
NtxIndex& NtxIndex::operator=(NtxIndex&&) noexcept = default;
NtxIndex::~NtxIndex() = default;
const std::string& NtxIndex::keyField() const {
  unavailable();
}
int NtxIndex::keySize() const {
  unavailable();
}
void NtxIndex::insert(std::string_view, std::uint32_t) {
  unavailable();
}
void NtxIndex::remove(std::string_view, std::uint32_t) {
  unavailable();
}
bool NtxIndex::Cursor::valid() const {
  return false;
}
const IndexEntry& NtxIndex::Cursor::entry() const {
  unavailable();
}
void NtxIndex::Cursor::next() {
  unavailable();
}
void NtxIndex::Cursor::prev() {
  unavailable();
}
NtxIndex::Cursor NtxIndex::first() const {
  unavailable();
}
NtxIndex::Cursor NtxIndex::seek(std::string_view) const {
  unavailable();
}
std::uint64_t NtxIndex::size() const {
  unavailable();
}
File& NtxIndex::file() {
  unavailable();
}

}  // namespace folian::data
