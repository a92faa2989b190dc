#pragma once

namespace folian::admin {

// The formats records are exported and imported in: csv.h, json.h.
enum class RecordFormat { kCsv, kJson };

}  // namespace folian::admin
