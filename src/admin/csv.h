#pragma once

// Comma-separated values as RFC 4180 gives them: records of fields apart by commas, each record
// ended by CR LF; a field holding a comma, a double quote, a CR or an LF stands in double quotes,
// a quote inside it doubled. Reading also takes records ended by LF alone (or CR alone), as other
// programs write them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "admin/byte_input.h"

namespace folian::admin {

// Appends `value` as one field: as it is, or in quotes where it needs them.
void appendCsvField(std::string& out, std::string_view value);

// One record as read.
struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;  // the line it starts on, from 1
  // What makes it no record, or "": a quote inside a field that is not in quotes, text after a
  // closing quote, a quote not closed before the end of the input, a NUL byte (no text at all).
  std::string error;
};

// Reads the records of a CSV stream one by one.
class CsvReader {
 public:
  explicit CsvReader(ReadBytes read) : in_(std::move(read)) {}

  // The next record into `record`; false after the last. A line holding nothing is no record.
  // After a record in error, reading goes on at the next line.
  bool next(CsvRecord& record);

 private:
  // Reads one field into `field`; false when the record is in error (record.error set).
  bool readField(std::string& field, CsvRecord& record);
  void skipLine();

  ByteInput in_;
};

}  // namespace folian::admin
