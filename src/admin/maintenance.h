#pragma once

// The work of folian-admin on the seven files of a catalog folder, one command a file. Every
// command that writes takes the same locks as FOLIAN and is refused (kLocked) while another
// program, such as a FOLIAN session on the catalog, has any of the files it would change. Each
// reaches the files, the clock and threads through the Env it is given, so tests hand in one
// that fails or ends the process at a chosen call.

#include "admin/check.h"
#include "admin/init.h"
#include "admin/reindex.h"
#include "admin/repair.h"
