/*
 * Writes text as JSON strings and reads a JSON array of objects as a stream, one record for each
 * call of next. The reader keeps its place in the input itself, with `started_` and `ended_`
 * telling whether the array's brackets have been passed, so each call goes on where the last one
 * stopped. Below next, readObject reads keys and values, and readValue picks the reader for a
 * value by its first byte. Whatever does not fit goes to fail, which throws and leaves the input
 * where it stood.
 */
#include "admin/json.h"

#include "text/utf8.h"

namespace folian::admin {

namespace {

// Takes an int so that the end of the input, which peek gives as a negative number, is not blank
// and stops skipBlanks.
bool isBlank(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The bytes a string's text runs up to: its end, an escape, or a control byte, which JSON only
// takes escaped.
constexpr auto kStringStops = [] {
  // Indexed by unsigned byte. Bytes from 80h up are not stops, so UTF-8 text is copied in runs and
  // not examined here.
  struct Stops {
    bool at[256] = {};
  } stops;
  for (int c = 0; c < 0x20; ++c) stops.at[c] = true;
  stops.at[static_cast<unsigned char>('"')] = true;
  stops.at[static_cast<unsigned char>('\\')] = true;
  return stops;
}();

std::string shown(int byte) {
  if (byte < 0) return "the end of the file";
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("byte ") + kDigits[byte >> 4] + kDigits[byte & 15] + "h";
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The line is the one reading has got to: for a string that is not closed, that is where the input
// ends, not where the string began.
void JsonReader::fail(const std::string& what) const {
  throw JsonSyntaxError(in_.line(), what);
}

void JsonReader::skipBlanks() {
  while (isBlank(in_.peek())) in_.get();
}

void JsonReader::expect(char wanted, const char* what) {
  skipBlanks();
  const int byte = in_.peek();
  if (byte != static_cast<unsigned char>(wanted)) {
    fail(std::string("expected ") + what + ", found " + shown(byte));
  }
  in_.get();
}

// An empty array gives false on the first call. In `[{...},]` the comma promises another record,
// so readObject is called and fails on the `]`.
bool JsonReader::next(JsonObject& object) {
  if (ended_) return false;
  skipBlanks();
  bool another = false;
  if (!started_) {
    if (in_.peek() < 0) fail("the file is empty");
    expect('[', "'[' opening the array of records");
    started_ = true;
    skipBlanks();
    another = in_.peek() != ']';
  } else if (in_.peek() == ',') {
    in_.get();
    another = true;
  } else if (in_.peek() != ']') {
    fail("expected ',' or ']' after a record, found " + shown(in_.peek()));
  }
  if (!another) {
    in_.get();  // the closing ']'
    ended_ = true;
    skipBlanks();
    if (in_.peek() >= 0) fail("text after the closing ']' of the array: " + shown(in_.peek()));
    return false;
  }
  readObject(object);
  return true;
}

// Members are overwritten in place, so their strings can reuse their memory from record to record.
// When the last record had seven members and this one has six, the resize at the end drops the
// seventh. A repeated key gives two members, in the order read.
void JsonReader::readObject(JsonObject& object) {
  skipBlanks();
  object.line = in_.line();
  expect('{', "'{' opening a record");
  std::size_t members = 0;
  skipBlanks();
  if (in_.peek() == '}') {
    in_.get();
  } else {
    for (;;) {
      if (object.members.size() == members) object.members.emplace_back();
      JsonMember& member = object.members[members++];
      member.key.clear();
      skipBlanks();
      if (in_.peek() != '"') {
        fail("expected a field name in double quotes, found " + shown(in_.peek()));
      }
      readString(member.key);
      expect(':', "':' after a field name");
      readValue(member);
      skipBlanks();
      const int byte = in_.get();
      if (byte == '}') break;
      if (byte != ',') fail("expected ',' or '}' in a record, found " + shown(byte));
    }
  }
  object.members.resize(members);
}

// The next byte must be the opening quote. Text is appended to `out`, so callers clear it first.
void JsonReader::readString(std::string& out) {
  in_.get();  // the opening quote
  for (;;) {
    in_.takeUntil(kStringStops.at, out);
    const int byte = in_.peek();
    if (byte < 0) fail("a string is never closed");
    if (byte != '"' && byte != '\\') {
      fail("a control character (" + shown(byte) + ") inside a string, unescaped");
    }
    in_.get();
    if (byte == '"') return;
    const int escape = in_.get();
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char>(escape);
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t unit = 0;
        readCodeUnit(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
          fail(
              "an escape of half a character (\\u"
              "DC00-DFFF alone)");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          char32_t low = 0;
          if (in_.get() != '\\' || in_.get() != 'u')
            fail("an escape of half a character (\\uD800-DBFF alone)");
          readCodeUnit(low);
          if (low < 0xDC00 || low > 0xDFFF)
            fail("an escape of half a character (\\uD800-DBFF alone)");
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        text::appendUtf8(unit, out);
        break;
      }
      default:
        fail("an unknown escape \\" +
             (escape < 0 ? std::string() : std::string(1, static_cast<char>(escape))) +
             " in a string");
    }
  }
}

void JsonReader::readCodeUnit(char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int byte = in_.get();
    int digit = -1;
    if (byte >= '0' && byte <= '9') digit = byte - '0';
    if (byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
    if (digit < 0) fail("expected four hexadecimal digits after \\u, found " + shown(byte));
    // Each digit moves the earlier ones up four bits: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233.
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
}

// The number is kept as written and not converted, so 1.50 stays 1.50 and no digit is lost.
void JsonReader::readNumber(std::string& out) {
  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  const auto digits = [&] {
    std::size_t count = 0;
    while (in_.peek() >= '0' && in_.peek() <= '9') {
      out += static_cast<char>(in_.get());
      ++count;
    }
    return count;
  };
  if (in_.peek() == '-') out += static_cast<char>(in_.get());
  // A leading zero stands alone: of 012 just the 0 is taken, and readObject then fails on the 1,
  // where it wants a comma or a brace.
  if (in_.peek() == '0') {
    out += static_cast<char>(in_.get());
  } else if (digits() == 0) {
    fail("expected a digit in a number, found " + shown(in_.peek()));
  }
  if (in_.peek() == '.') {
    out += static_cast<char>(in_.get());
    if (digits() == 0)
      fail("expected a digit after the point of a number, found " + shown(in_.peek()));
  }
  if (in_.peek() == 'e' || in_.peek() == 'E') {
    out += static_cast<char>(in_.get());
    if (in_.peek() == '+' || in_.peek() == '-') out += static_cast<char>(in_.get());
    if (digits() == 0)
      fail("expected a digit in the exponent of a number, found " + shown(in_.peek()));
  }
}

void JsonReader::readWord(std::string_view word) {
  for (const char c : word) {
    if (in_.get() != static_cast<unsigned char>(c)) fail("expected a value, such as \"text\"");
  }
}

// null leaves both strings empty, just as an empty string does, so a caller cannot tell the two
// apart.
void JsonReader::readValue(JsonMember& member) {
  member.value.clear();
  member.notText.clear();
  skipBlanks();
  const int byte = in_.peek();
  if (byte == '"') {
    readString(member.value);
  } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
    readNumber(member.value);
  } else if (byte == 'n') {
    readWord("null");
  } else if (byte == 't') {
    readWord("true");
    member.notText = "true";
  } else if (byte == 'f') {
    readWord("false");
    member.notText = "false";
  } else if (byte == '[' || byte == '{') {
    member.notText = byte == '[' ? "a JSON array" : "a JSON object";
    skipNested();
  } else {
    fail("expected a value, found " + shown(byte));
  }
}

// Reads a nested array or object whole, keeping nothing: a count of the brackets open, so no
// depth of nesting needs the stack.
void JsonReader::skipNested() {
  // The closing brackets still awaited, innermost last: after `[{` it holds `]` and `}`. readValue
  // calls this at an opening bracket, so the first pass pushes one, and `back` has something to
  // look at until the loop ends.
  std::vector<char> open;
  std::string ignored;
  do {
    skipBlanks();
    const int byte = in_.peek();
    if (byte == '"') {
      ignored.clear();
      readString(ignored);
    } else if (byte == '[' || byte == '{') {
      open.push_back(static_cast<char>(byte == '[' ? ']' : '}'));
      in_.get();
    } else if (byte == ']' || byte == '}') {
      if (open.back() != byte)
        fail("expected '" + std::string(1, open.back()) + "', found " + shown(byte));
      open.pop_back();
      in_.get();
    } else if (byte == ',' || byte == ':') {
      in_.get();
    } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
      ignored.clear();
      readNumber(ignored);
    } else if (byte == 't' || byte == 'f' || byte == 'n') {
      readWord(byte == 't' ? "true" : byte == 'f' ? "false" : "null");
    } else {
      fail("expected a value, found " + shown(byte));
    }
  } while (!open.empty());
}

}  // namespace folian::admin
