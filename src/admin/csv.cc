/*
 * Writes single CSV fields and reads CSV records from a byte stream. The reader looks one byte
 * ahead with peek, so the byte that ends a field stays in the stream for next() to tell another
 * field from the end of the record. A field in error ends its record at once: the rest of the line
 * is skipped, and the following call starts from that line's end.
 */
#include "admin/csv.h"

namespace folian::admin {

namespace {

constexpr char kQuote = '"';

// The bytes that end the text of a field not in quotes, or that are wrong there.
constexpr auto kPlainStops = [] {
  struct Stops {
    bool at[256] = {};
  } stops;
  for (unsigned char c : {',', '\r', '\n', '"', '\0'}) stops.at[c] = true;
  return stops;
}();

// The bytes that end a run of text inside quotes.
constexpr auto kQuotedStops = [] {
  struct Stops {
    bool at[256] = {};
  } stops;
  for (unsigned char c : {'"', '\r', '\n', '\0'}) stops.at[c] = true;
  return stops;
}();

bool isLineEnd(int byte) {
  return byte == '\r' || byte == '\n';
}

}  // namespace

void appendCsvField(std::string& out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += value;
    return;
  }
  out += kQuote;
  for (std::size_t at = 0;;) {
    // Copies up to each quote and puts two in its place: say "hi" becomes "say ""hi""". The last
    // piece, with no quote after it, ends the loop.
    const std::size_t quote = value.find(kQuote, at);
    out.append(value.substr(at, quote == std::string_view::npos ? quote : quote - at));
    if (quote == std::string_view::npos) break;
    out += "\"\"";
    at = quote + 1;
  }
  out += kQuote;
}

bool CsvReader::next(CsvRecord& record) {
  // Lines that hold nothing are passed over.
  while (isLineEnd(in_.peek())) in_.get();
  if (in_.peek() < 0) return false;
  record.line = in_.line();
  record.error.clear();
  std::size_t count = 0;
  for (;;) {
    // Strings left from the record before are reused, keeping their buffers; the resize below
    // drops those this record did not fill.
    if (record.fields.size() == count) record.fields.emplace_back();
    std::string& field = record.fields[count++];
    field.clear();
    if (!readField(field, record)) {
      skipLine();
      break;
    }
    const int after = in_.get();
    if (after == ',') continue;
    if (after == '\r' && in_.peek() == '\n') in_.get();
    break;  // a line end, or the end of the input
  }
  record.fields.resize(count);
  return true;
}

bool CsvReader::readField(std::string& field, CsvRecord& record) {
  if (in_.peek() != kQuote) {
    in_.takeUntil(kPlainStops.at, field);
    const int stop = in_.peek();
    if (stop == kQuote) {
      record.error = "a double quote inside a value that does not begin with one";
      return false;
    }
    if (stop == '\0') {
      record.error = "a NUL byte: this is no text file";
      return false;
    }
    return true;
  }
  in_.get();
  for (;;) {
    in_.takeUntil(kQuotedStops.at, field);
    const int byte = in_.get();
    if (byte < 0) {
      record.error = "a double quote opened here is never closed";
      return false;
    }
    if (byte == '\0') {
      record.error = "a NUL byte: this is no text file";
      return false;
    }
    if (byte != kQuote) {
      field += static_cast<char>(byte);  // a line end inside the quotes
      continue;
    }
    // Two quotes in a row stand for one and the field goes on; a single one closes it, and only a
    // comma, a line end or the end of the input may follow.
    if (in_.peek() == kQuote) {
      in_.get();
      field += kQuote;
      continue;
    }
    const int next = in_.peek();
    if (next < 0 || next == ',' || isLineEnd(next)) return true;
    record.error = "text after the closing double quote of a value";
    return false;
  }
}

// Stops before the line end, which next() passes over together with empty lines.
void CsvReader::skipLine() {
  for (int byte = in_.peek(); byte >= 0 && !isLineEnd(byte); byte = in_.peek()) in_.get();
}

}  // namespace folian::admin
