// Fuzz target: any bytes, opened as an index, must be refused with a DataError or walk cleanly;
// an index that opens must also take an insert and a remove and walk the same again.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/error.h"
#include "data/memory_env.h"
#include "data/ntx.h"

namespace {

using folian::data::DataError;
using folian::data::MemoryEnv;
using folian::data::NtxIndex;

void require(bool condition) {
  if (!condition) std::abort();
}

// Walks forward, then back from the last entry; both must see size() entries in order.
void walk(const NtxIndex& index) {
  std::uint64_t forward = 0;
  NtxIndex::Cursor last;
  std::string previous;
  for (NtxIndex::Cursor c = index.first(); c.valid(); c.next()) {
    require(c.entry().key.size() == std::size_t(index.keySize()));
    require(forward == 0 || previous <= c.entry().key);
    previous = c.entry().key;
    last = c;
    ++forward;
  }
  require(forward == index.size());
  std::uint64_t backward = 0;
  for (; last.valid(); last.prev()) ++backward;
  require(backward == forward);
}

void exercise(NtxIndex& index, const std::string& bytes) {
  walk(index);
  // Seek with a few prefixes taken from the input itself.
  for (std::size_t i = 0; i + 3 < bytes.size() && i < 64; i += 16) {
    NtxIndex::Cursor c = index.seek(std::string_view(bytes).substr(i, 3));
    if (c.valid()) require(c.entry().key.compare(0, 3, bytes, i, 3) >= 0);
  }
  const std::string key(std::size_t(index.keySize()), bytes.size() > 30 ? bytes[30] : 'M');
  const std::uint64_t before = index.size();
  index.insert(key, 0xFFFFFFF0u);
  require(index.size() == before + 1);
  walk(index);
  index.remove(key, 0xFFFFFFF0u);
  require(index.size() == before);
  walk(index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    MemoryEnv env;
    env.setFile("FUZZ.NTX", bytes);
    NtxIndex index =
        NtxIndex::open(env.openFile("FUZZ.NTX", folian::data::OpenMode::kReadWrite, false));
    exercise(index, bytes);
  } catch (const DataError&) {
    // Refusing a damaged file is the expected outcome for most inputs.
  }
  return 0;
}
