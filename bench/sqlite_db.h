#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A thin owner of an SQLite connection and its prepared statements; every failure throws with
// SQLite's message and the statement that failed.
namespace folian::bench {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bindText(int index, std::string_view text);
  void bindInt(int index, std::int64_t value);
  // True while a row is available; false once the statement is done.
  bool step();
  void reset();
  std::string_view columnText(int column);
  std::int64_t columnInt(int column);

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  std::string sql_;
};

class SqliteDb {
 public:
  // Opens (creating when missing) with journal_mode=WAL and synchronous=OFF.
  explicit SqliteDb(const std::filesystem::path& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(std::string_view sql);
  // The first column of the first row of `sql`, as a number.
  std::int64_t queryInt(std::string_view sql);
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace folian::bench
