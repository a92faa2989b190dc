#pragma once

#include <filesystem>
#include <string>

#include "data/error.h"

namespace folian::catalog {

// The one sentence that tells the user what mends a fault of the catalog in `folder`, or ""
// when there is nothing to mend. Each command it names keeps every record: following it never
// loses one, and never hides a fault that 'folian-admin check' reports.
std::string adviceFor(data::DataError::Remedy remedy, const std::filesystem::path& folder,
                      const std::filesystem::path& file = {});

}  // namespace folian::catalog
