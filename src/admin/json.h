#pragma once

// JSON (RFC 8259) as the catalog is exported and imported: one array of objects, one a record,
// each member a field. Reading takes any JSON text of that shape, a member at a time, with the
// line each object starts on.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "admin/byte_input.h"

namespace folian::admin {

// Appends `text` (UTF-8) as a JSON string, in quotes, with what must be escaped escaped.
void appendJsonString(std::string& out, std::string_view text);

// A text that is not JSON, or not an array of objects: where, and what is wrong.
class JsonSyntaxError : public std::runtime_error {
 public:
  JsonSyntaxError(std::size_t line, const std::string& what)
      : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

struct JsonMember {
  std::string key;
  std::string value;  // a string's text (escapes undone), a number as written, "" for null
  // Why the value is no text, or "": "a JSON array", "an object", "true" or "false".
  std::string notText;
};

struct JsonObject {
  std::vector<JsonMember> members;
  std::size_t line = 0;  // the line of its "{", from 1
};

// Reads the objects of a JSON array one by one.
class JsonReader {
 public:
  explicit JsonReader(ReadBytes read) : in_(std::move(read)) {}

  // The next object into `object`; false after the last. Throws JsonSyntaxError; an input
  // with nothing in it is one ("the file is empty").
  bool next(JsonObject& object);

 private:
  void readObject(JsonObject& object);
  void skipBlanks();
  void expect(char wanted, const char* what);
  [[noreturn]] void fail(const std::string& what) const;
  void readString(std::string& out);
  void readCodeUnit(char32_t& unit);
  void readNumber(std::string& out);
  void readWord(std::string_view word);
  // Reads a value into `member`; nested arrays and objects are read and left out.
  void readValue(JsonMember& member);
  void skipNested();

  ByteInput in_;
  bool started_ = false, ended_ = false;
};

}  // namespace folian::admin
