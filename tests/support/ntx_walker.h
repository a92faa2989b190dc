#pragma once

// An index checker for tests, written from the NTX layout on its own and sharing no code with the
// engine: it reads the bytes of a whole file, checks every rule a writer of ours keeps, and lists
// the entries in walk order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folian::testing {

struct WalkedEntry {
  std::string key;
  std::uint32_t record = 0;
  bool operator==(const WalkedEntry&) const = default;
};

struct WalkOptions {
  // max_item the header must give; 0: the standard one for its key size.
  int maxItem = 0;
  // Report pages other than the root that hold fewer than half_page keys.
  bool requireHalfFull = true;
  // Accept equal keys in any record order, as other writers leave them (ours keep record order).
  bool anyEqualKeyOrder = false;
};

struct WalkReport {
  std::vector<WalkedEntry> entries;   // in walk order
  std::vector<std::string> problems;  // empty iff the file keeps every rule
  int depth = 0;                      // levels of pages
  int pages = 0;                      // pages reached from the root
  int underHalf = 0;                  // pages other than the root under half_page
  std::string keyExpression;
  int keySize = 0;
  int maxItem = 0;
};

WalkReport walkNtx(std::string_view file, const WalkOptions& options = {});

// Every problem of a report on one line each, for test failure messages.
std::string describe(const WalkReport& report);

}  // namespace folian::testing
