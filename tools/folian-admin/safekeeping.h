#pragma once

#include <string>

#include "arguments.h"

// backup DIR [FILE], restore FILE DIR, trash DIR CATALOG and undelete DIR CATALOG N...: what
// they print, and the clock they are dated by. Each returns the exit status; throws UsageError
// for a value that cannot be, and what the commands throw.
int runBackup(const Arguments& arguments);
int runRestore(const Arguments& arguments);
int runTrash(const Arguments& arguments);
int runUndelete(const Arguments& arguments);
