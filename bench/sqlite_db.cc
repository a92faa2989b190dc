#include "sqlite_db.h"

#include <stdexcept>

namespace folian::bench {

// The text is copied into sql_ because SQLite needs it null-terminated here and the error messages
// quote it later.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
  if (sqlite3_prepare_v2(db_, sql_.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot prepare \"" + sql_ + "\": " + sqlite3_errmsg(db_));
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

void SqliteStatement::bindText(int index, std::string_view text) {
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    throw std::runtime_error("cannot bind to \"" + sql_ + "\": " + sqlite3_errmsg(db_));
  }
}

void SqliteStatement::bindInt(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    throw std::runtime_error("cannot bind to \"" + sql_ + "\": " + sqlite3_errmsg(db_));
  }
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error("\"" + sql_ + "\" failed: " + sqlite3_errmsg(db_));
}

void SqliteStatement::reset() {
  sqlite3_reset(statement_);
  // A reset alone keeps the old values; clearing them makes a parameter that is not bound again
  // NULL.
  sqlite3_clear_bindings(statement_);
}

// A NULL column gives an empty view. The view points into SQLite's memory and ends with the next
// step or reset.
std::string_view SqliteStatement::columnText(int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text ? std::string_view(text,
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string_view();
}

std::int64_t SqliteStatement::columnInt(int column) {
  return sqlite3_column_int64(statement_, column);
}

SqliteDb::SqliteDb(const std::filesystem::path& path) : path_(path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A failed open still
    // leaves a handle to close, except when memory ran out.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error(path.string() + ": cannot open: " + message);
  }
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=OFF");
}

SqliteDb::~SqliteDb() {
  sqlite3_close(db_);
}

void SqliteDb::exec(std::string_view sql) {
  SqliteStatement statement(db_, sql);
  while (statement.step()) {
  }
}

std::int64_t SqliteDb::queryInt(std::string_view sql) {
  SqliteStatement statement(db_, sql);
  if (!statement.step()) {
    throw std::runtime_error(path_.string() + ": \"" + std::string(sql) + "\" gave no row");
  }
  return statement.columnInt(0);
}

}  // namespace folian::bench
