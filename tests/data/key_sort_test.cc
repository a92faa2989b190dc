#include "data/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/memory_env.h"

namespace folian::data {
namespace {

using Entry = std::pair<std::string, std::uint32_t>;

// Keys of `width` bytes at offset 1 of each record, records numbered from 1 in this order.
std::vector<std::string> records(const std::vector<std::string>& keys, std::size_t width) {
  std::vector<std::string> out;
  for (const std::string& key : keys) {
    std::string record = " " + key;
    record.resize(1 + width, ' ');
    out.push_back(record);
  }
  return out;
}

std::vector<Entry> sortedBy(Env& env, const std::vector<std::string>& keys, std::size_t width,
                            bool upper) {
  const DbfField field{"KEY", 'C', static_cast<int>(width), 0, 1};
  KeyRun run(field, upper, env);
  const std::vector<std::string> all = records(keys, width);
  run.reserve(all.size());
  for (const std::string& record : all) run.add(record.data());
  run.finish();
  std::vector<Entry> out;
  const auto next = run.sorted();
  for (NtxIndex::EntryView entry; next(entry);) out.emplace_back(entry.key, entry.record);
  return out;
}

std::vector<Entry> expected(const std::vector<std::string>& keys, std::size_t width, bool upper) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string key = keys[i];
    key.resize(width, ' ');
    out.emplace_back(upper ? upperAscii(key) : key, static_cast<std::uint32_t>(i + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> randomKeys(std::size_t count, std::uint32_t values, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back("k" + std::to_string(random() % values));
  return keys;
}

// Whichever way the keys are put in order (counted for a few values, sorted in one chunk, or in
// chunks sorted on a thread of their own and merged) and whatever the key width, the entries
// come in (key, record) order, the sorting threads run apart or at once.
TEST(KeySortTest, EntriesComeInKeyThenRecordOrder) {
  MemoryEnv inline_;
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::size_t width;
    bool upper;
  };
  std::vector<std::string> fewThenMany = randomKeys(std::size_t{1} << 18, 3, 1);
  for (const std::string& key : randomKeys(100, 100000, 2)) fewThenMany.push_back(key);
  const std::vector<Case> cases = {
      {"a few values", randomKeys(5000, 6, 3), 14, false},
      {"a few values, folded", {"novel", "Text", "NOVEL", "text", "TEXT", "novel"}, 8, true},
      {"many values in one chunk", randomKeys(5000, 1000000, 4), 20, false},
      {"wide keys", randomKeys(3000, 1000000, 5), 200, false},
      {"many values in many chunks", randomKeys(300000, 100000000, 6), 12, false},
      {"a few values in the first chunk, many after", fewThenMany, 12, false},
  };
  for (const Case& c : cases) {
    for (Env* env : {static_cast<Env*>(&inline_), &posixEnv()}) {
      ASSERT_EQ(sortedBy(*env, c.keys, c.width, c.upper), expected(c.keys, c.width, c.upper))
          << c.what << (env == &inline_ ? ", threads run at once" : "");
    }
  }
}

}  // namespace
}  // namespace folian::data
