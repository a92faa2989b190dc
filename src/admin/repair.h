#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/env.h"

namespace folian::admin {

// Mends what can be mended exactly in each table's header and end, keeping every record:
//   - bytes of a record cut off part way after the last whole record are removed;
//   - whole records after the header's count are counted again when an index holds keys for
//     them or they hold anything but blanks (the count was damaged); blank records no index
//     knows (an append cut off before its count) are removed;
//   - a header length or record length that disagrees with the field descriptors is set from
//     them when the file's size then fits the records exactly; a count the file cannot hold is
//     set to the whole records it holds.
// Returns one line per change made; throws when a table cannot be read at all. Each table is
// mended in place and made durable once mended: a kill or a power cut part way leaves some of
// its changes made, which running repair again finishes.
std::vector<std::string> repairTables(const std::filesystem::path& directory,
                                      data::Env& env = data::posixEnv());

}  // namespace folian::admin
