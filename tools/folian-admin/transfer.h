#pragma once

#include <string>

#include "arguments.h"
#include "catalog/catalog.h"

// The catalog a command line names (regular or computer, in any case); UsageError for another.
const folian::catalog::Catalog& catalogNamed(const std::string& name);

// export DIR CATALOG and import DIR CATALOG FILE: where their bytes come from and go, and what
// they print. Each returns the exit status; throws UsageError for a value that cannot be, and
// what the commands throw.
int runExport(const std::string& directory, const Arguments& arguments);
int runImport(const std::string& directory, const Arguments& arguments);
