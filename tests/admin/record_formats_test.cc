// The CSV and JSON readers and writers: what other programs write reads back as the same
// values, with the line each record starts on, and what is not CSV or JSON says where and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/csv.h"
#include "admin/json.h"

namespace folian::admin {
namespace {

// Hands out `text` a few bytes at a time, so that every record crosses the reader's blocks.
ReadBytes readerOf(const std::string& text, std::size_t step = 3) {
  // The lambda keeps its own copy of the text and its own position, so the reader may outlive the
  // caller's string; mutable lets the position move on between calls.
  return [text, step, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    // The smallest of step, buffer and rest is taken, so the end of the text gives 0, the sign
    // that there is no more. With step 3, "A,B\r\nc,d" arrives as "A,B", "\r\nc" and ",d", then 0.
    const std::size_t take = std::min({step, size, text.size() - at});
    text.copy(buffer, take, at);
    at += take;
    return take;
  };
}

struct ReadRecord {
  std::size_t line;
  std::vector<std::string> fields;
  std::string error;
  // Compares line, fields and error together, so a case fails when a record is right but its line
  // number is not.
  bool operator==(const ReadRecord&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to show records in failure
// messages instead of raw bytes.
void PrintTo(const ReadRecord& record, std::ostream* out) {
  *out << "line " << record.line << " " << ::testing::PrintToString(record.fields);
  if (!record.error.empty()) *out << " error: " << record.error;
}

std::vector<ReadRecord> readCsv(const std::string& text) {
  CsvReader reader(readerOf(text));
  std::vector<ReadRecord> records;
  for (CsvRecord record; reader.next(record);) {
    // The fields of a record with an error are dropped, so the cases do not settle how much of it
    // was read before the fault.
    records.push_back({record.line,
                       record.error.empty() ? record.fields : std::vector<std::string>{},
                       record.error});
  }
  return records;
}

TEST(CsvTest, RecordsReadWithTheLineTheyStartOn) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<ReadRecord> records;
  };
  const std::string closed = "a double quote opened here is never closed";
  // Lines are counted in the text, not per record: in "A\r\n\r\n\nb" the two blank lines are 2 and
  // 3, so b starts on 4, and line ends inside quotes move the count as well. After a faulty record
  // the reader goes on with the next line. The NUL case gives its length, 4, because a plain
  // literal would stop at the NUL.
  const std::vector<Case> cases = {
      {"CR LF", "A,B\r\nc,d\r\n", {{1, {"A", "B"}, ""}, {2, {"c", "d"}, ""}}},
      {"LF, no end at the last", "A,B\nc,d", {{1, {"A", "B"}, ""}, {2, {"c", "d"}, ""}}},
      {"CR alone", "A\rb\r", {{1, {"A"}, ""}, {2, {"b"}, ""}}},
      {"empty fields", ",,\r\n", {{1, {"", "", ""}, ""}}},
      {"blank lines pass", "A\r\n\r\n\nb\r\n", {{1, {"A"}, ""}, {4, {"b"}, ""}}},
      {"quotes", "\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n", {{1, {"a,b", "say \"hi\"", ""}, ""}}},
      {"line ends inside quotes count",
       "\"one\r\ntwo\nthree\",x\r\nnext\r\n",
       {{1, {"one\r\ntwo\nthree", "x"}, ""}, {4, {"next"}, ""}}},
      {"blanks kept", " a , b \r\n", {{1, {" a ", " b "}, ""}}},
      {"unterminated quote", "A\r\n\"never\r\nclosed,x\r\n", {{1, {"A"}, ""}, {2, {}, closed}}},
      {"quote inside a value",
       "12\" single,x\r\nnext\r\n",
       {{1, {}, "a double quote inside a value that does not begin with one"}, {2, {"next"}, ""}}},
      {"text after a closing quote",
       "\"a\"b,c\r\n",
       {{1, {}, "text after the closing double quote of a value"}}},
      {"a NUL byte", std::string("PK\0\x03", 4), {{1, {}, "a NUL byte: this is no text file"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readCsv(c.text), c.records) << c.what;
}

TEST(CsvTest, WrittenFieldsReadBackAsTheSameValues) {
  // Each value tries one reason for quoting: a comma, a double quote, CR LF, LF alone, or blanks
  // at the edges that must survive.
  const std::vector<std::string> values = {"",   "plain",         "a,b",      "say \"hi\"",
                                           "\"", "line\r\nbreak", "lf\nonly", " blanks "};
  std::string text;
  for (const std::string& value : values) {
    appendCsvField(text, value);
    // The second field shows that the value ended where it should. It also keeps the empty value
    // from making a blank line, which the reader would pass over.
    text += ",end\r\n";
  }
  const std::vector<ReadRecord> records = readCsv(text);
  // The loop indexes records by the positions of values, so a different count has to stop the test
  // here.
  ASSERT_EQ(records.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(records[i].fields, (std::vector<std::string>{values[i], "end"})) << values[i];
  }
  std::string plain;
  appendCsvField(plain, "NO QUOTES NEEDED");
  // Blanks inside a value are no reason to quote it: the text is written unchanged.
  EXPECT_EQ(plain, "NO QUOTES NEEDED");
}

struct ReadObject {
  std::size_t line;
  std::vector<std::pair<std::string, std::string>> members;  // key, value or "!" + why not text
  bool operator==(const ReadObject&) const = default;
};

void PrintTo(const ReadObject& object, std::ostream* out) {
  *out << "line " << object.line << " " << ::testing::PrintToString(object.members);
}

// The objects read, and the error that stopped the reading ("" when none), with its line.
std::pair<std::vector<ReadObject>, std::string> readJson(const std::string& text) {
  JsonReader reader(readerOf(text));
  std::vector<ReadObject> objects;
  try {
    // next() throws at the first syntax error, unlike the CSV reader, which marks the record and
    // goes on. The objects read before the error stay in the list and are returned with it.
    for (JsonObject object; reader.next(object);) {
      ReadObject& read = objects.emplace_back(ReadObject{object.line, {}});
      for (const JsonMember& member : object.members) {
        // The "!" keeps a value that is not text apart from a string with the same letters: true
        // becomes "!true", while the string "true" stays as it is.
        read.members.emplace_back(member.key,
                                  member.notText.empty() ? member.value : "!" + member.notText);
      }
    }
  } catch (const JsonSyntaxError& error) {
    // The line goes in front of the message, so one string checks both, as in "3: expected ',' or
    // ']' after a record, found '{'".
    return {objects, std::to_string(error.line()) + ": " + error.what()};
  }
  return {objects, ""};
}

TEST(JsonTest, ObjectsReadWithTheLineTheyStartOn) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<ReadObject> objects;
    std::string error;
  };
  // A null reads as an empty value and a number keeps its spelling, -1.5e3, without being
  // converted. Arrays and objects inside a record are passed over whole, however deep, and the
  // members after them are still read.
  const std::vector<Case> cases = {
      {"empty array", " [ ]\n", {}, ""},
      {"one a line",
       "[\n{\"TITLE\": \"A\"},\n  {\"title\":\"b\", \"record\": 7}\n]\n",
       {{2, {{"TITLE", "A"}}}, {3, {{"title", "b"}, {"record", "7"}}}},
       ""},
      {"an object over lines",
       "[{\n\"A\": \"x\",\n\"B\": \"y\"\n},\n\n{}]",
       {{1, {{"A", "x"}, {"B", "y"}}}, {6, {}}},
       ""},
      {"escapes",
       R"([{"A": "q\" b\\ s\/ \n\t \u00e9 \ud83d\udcda"}])",
       {{1, {{"A", "q\" b\\ s/ \n\t é 📚"}}}},
       ""},
      {"values that are no text",
       R"([{"A": null, "B": -1.5e3, "C": true, "D": [1, {"x": [2]}], "E": {}}])",
       {{1,
         {{"A", ""},
          {"B", "-1.5e3"},
          {"C", "!true"},
          {"D", "!a JSON array"},
          {"E", "!a JSON object"}}}},
       ""},
      {"nothing", "", {}, "1: the file is empty"},
      {"not an array", "{\"A\": 1}", {}, "1: expected '[' opening the array of records, found '{'"},
      {"a CSV file",
       "TITLE,AUTHOR\r\n",
       {},
       "1: expected '[' opening the array of records, found 'T'"},
      {"a missing comma",
       "[\n{\"A\": \"x\"}\n{\"A\": \"y\"}]",
       {{2, {{"A", "x"}}}},
       "3: expected ',' or ']' after a record, found '{'"},
      {"a string never closed", "[{\"A\": \"x}]", {}, "1: a string is never closed"},
      {"a raw line break in a string",
       "[{\"A\": \"x\ny\"}]",
       {},
       "1: a control character (byte 0Ah) inside a string, unescaped"},
      {"half a character",
       R"([{"A": "\ud83d"}])",
       {},
       "1: an escape of half a character (\\uD800-DBFF alone)"},
      {"text after the array", "[]\n[]", {}, "2: text after the closing ']' of the array: '['"},
      {"cut off",
       "[{\"A\": \"x\"},",
       {{1, {{"A", "x"}}}},
       "1: expected '{' opening a record, found the end of the file"},
  };
  for (const Case& c : cases) {
    const auto [objects, error] = readJson(c.text);
    EXPECT_EQ(objects, c.objects) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(JsonTest, WrittenStringsReadBackAsTheSameText) {
  const std::string text = "say \"hi\" \\ back\x01 tab\t é ♪";
  std::string json = "[{\"A\": ";
  // appendJsonString adds the surrounding quotes itself; the test supplies just the array, the
  // object and the key.
  appendJsonString(json, text);
  json += "}]";
  EXPECT_EQ(json, "[{\"A\": \"say \\\"hi\\\" \\\\ back\\u0001 tab\\u0009 é ♪\"}]");
  const auto [objects, error] = readJson(json);
  EXPECT_EQ(error, "");
  EXPECT_EQ(objects, (std::vector<ReadObject>{{1, {{"A", text}}}}));
}

}  // namespace
}  // namespace folian::admin
