#pragma once

// The record forms' tests: a catalog folder with records to act on and a session entered from
// the type list's screen, the records as stored, scripts of keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog/catalog.h"
#include "data/table.h"
#include "forms/add_form.h"
#include "forms/records.h"
#include "support/screen_harness.h"
#include "text/blanks.h"
#include "video/key_codes.h"
#include "video/screen.h"

namespace folian::forms::testing {

// A screen full of text, as the type list leaves it, so every cell a form does not write can
// be told from one it blanks.
inline video::Screen callerScreen() {
  video::Screen screen;
  for (int row = 0; row < video::kRows; ++row) {
    for (int col = 0; col < video::kCols; ++col) {
      screen.put(row, col, static_cast<std::uint8_t>('a' + (row + col) % 26), 0x1F);
    }
  }
  return screen;
}

// A script of keys: a text is typed one key per character, a number is a key code.
inline std::vector<int> keys(std::initializer_list<std::variant<int, std::string_view>> parts) {
  std::vector<int> codes;
  for (const auto& part : parts) {
    if (const int* code = std::get_if<int>(&part)) {
      codes.push_back(*code);
    } else {
      for (char ch : std::get<std::string_view>(part))
        codes.push_back(static_cast<unsigned char>(ch));
    }
  }
  return codes;
}

// The six fields of a record, by name.
using Record = std::map<std::string, std::string>;

inline std::string padTo(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// The record as stored: each field blank-padded to the width of the Regular table that
// folian-admin creates.
inline Record storedRecord(const Record& fields) {
  Record full;
  for (const auto& field : catalog::recordLayout(catalog::regularCatalog())) {
    const auto found = fields.find(std::string(field.name));
    full[std::string(field.name)] = padTo(found == fields.end() ? "" : found->second, field.width);
  }
  return full;
}

// A catalog folder (the two catalogs empty as folian-admin creates them) and a session on the
// Regular catalog, with the screen the type list would have saved before opening a form.
class FormTest : public ::testing::Test, protected folian::testing::ScreenHarness {
 protected:
  FormTest() {
    createCatalogs();
    session.vars.DBNAM = "Regular";
    session.vars.TYPEREC = "NOVEL";
    video.CURSOFF();  // as the program start does
  }

  // Puts the caller's screen up and saves it, as the type list does before a form.
  void enterFromTypeList() {
    console.screen() = callerScreen();
    console.saveScreen();
  }

  // Appends a record to REGULAR (both indexes open) and returns its number.
  std::uint32_t addRecord(const Record& fields) {
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    std::vector<data::Table::FieldValue> values;
    for (const auto& [name, value] : fields) values.push_back({name, value});
    table.appendRecord(values);
    const std::uint32_t number = table.recordNumber();
    table.close();
    return number;
  }

  // Every live record of REGULAR as the engine reads it afresh, by record number.
  std::map<std::uint32_t, Record> records() {
    table.close();  // the session's table holds the catalog
    data::Table fresh(dir.path());
    fresh.open("REGULAR", {"RTYPE", "RTITLE"});
    std::map<std::uint32_t, Record> found;
    for (; !fresh.eof(); fresh.skip()) {
      Record& record = found[fresh.recordNumber()];
      for (std::string_view field : catalog::kRecordFields) {
        record[std::string(field)] = fresh.field(field);
      }
    }
    return found;
  }

  // The titles of the live records, without their trailing blanks, in record order.
  std::vector<std::string> titles() {
    std::vector<std::string> found;
    for (auto& [number, record] : records()) {
      found.emplace_back(text::withoutTrailingBlanks(record.at("TITLE")));
    }
    return found;
  }

  static Record stored(const Record& fields) { return storedRecord(fields); }

  // Runs the add form from the type list's screen under `script`, which must end it.
  void runAddForm(const std::vector<int>& script) {
    enterFromTypeList();
    for (int code : script) backend.key(code);
    EXPECT_EQ(run([](ui::Session& s) { ADDDOC(s); }), folian::testing::RunEnd::kReturned);
    EXPECT_EQ(backend.pendingSteps(), 0u) << "the form ended before its script";
  }

  Pick pickOf(std::uint32_t record, std::string title) { return Pick{std::move(title), record}; }
};

}  // namespace folian::forms::testing
