// Printing on today's printers, from the settings down to paper: the default lp command gets the
// listing as text that the spooler's text filter (Debian's cups-filters) lays out one sheet per
// page with the accents right, and the two recipes of the manual page do what it says.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "devices/printer.h"
#include "devices/text_pages.h"
#include "print/listing.h"
#include "print/print_records.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"

namespace folian::app {
namespace {

namespace fs = std::filesystem;
using folian::testing::readBytes;

constexpr const char* kTextToPdf = "/usr/lib/cups/filter/texttopdf";
constexpr const char* kGenericPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// What a shell command printed, and its exit status.
struct Output {
  int status = -1;
  std::string text;
};

Output shell(const std::string& command) {
  Output out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, got);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// UTF-8 to code points.
std::u32string decode(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out += code;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The text filter draws each character with the glyph of the font fontconfig gives for
// "monospace", which it embeds whole, by glyph number and without a table back to the
// characters: pdftotext therefore reads each glyph number as a character. This maps a text to
// what pdftotext reads where the PDF shows that text, through the font's own character map.
class GlyphText {
 public:
  GlyphText() {
    const std::string file = shell("fc-match -f '%{file}' monospace").text;
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~GlyphText() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  bool ready() const { return face_ != nullptr; }
  std::u32string operator()(const std::string& text) const {
    std::u32string glyphs;
    for (const char32_t c : decode(text))
      glyphs += static_cast<char32_t>(FT_Get_Char_Index(face_, c));
    return glyphs;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class PrintingTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kTextToPdf) || shell("command -v pdftotext").status != 0) {
      GTEST_SKIP() << "cups-filters and poppler-utils are not installed (scripts/test.sh does)";
    }
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 5, 10, 0, 0));
    session.vars.DBNAM = "Regular";
    session.vars.PSEL = 1;
    // Nine records, one with accents as code page 437 stores them: two pages.
    std::vector<print::testing::Record> records;
    for (int i = 1; i <= 8; ++i) records.push_back({"TITLE 0" + std::to_string(i), "NOVEL"});
    records.push_back({"CAF\x90 CR\x8ame", "NOVEL", "na\x8bve \x82t\x82"});
    print::testing::addRecords(table, catalog::regularCatalog(), records);
  }

  // PRINTLOG with `settings`, on the catalog open in title order, run in the catalog folder as
  // FOLIAN runs it.
  // `box`: a box is to say where the listing went, and a key closes it.
  void printWith(const ui::Settings& settings, bool box = false) {
    session.settings = settings;
    table.open("REGULAR", {"RTITLE", "RTYPE"});
    if (box) backend.key(' ');
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    const folian::testing::RunEnd end = run(print::PRINTLOG);
    fs::current_path(saved);
    EXPECT_EQ(end, folian::testing::RunEnd::kReturned)
        << (box ? "" : "no box: the command took it");
  }

  // The settings FOLIAN reads from an environment of `variables` and `PATH`.
  static ui::Settings settingsOf(std::map<std::string, std::string> variables) {
    return settingsFromEnvironment([&](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    });
  }

  // Checks that `pdf` has one page per listing page, none blank, each with its header on lines
  // of their own, and the record of accents.
  void expectTwoPagesWithTheAccents(const fs::path& pdf, const std::string& what) {
    const Output info = shell("pdfinfo " + quoted(pdf.string()));
    EXPECT_NE(info.text.find("Pages:           2\n"), std::string::npos) << what << info.text;
    GlyphText glyphs;
    ASSERT_TRUE(glyphs.ready()) << "the monospace font";
    for (int page = 1; page <= 2; ++page) {
      const std::u32string shown =
          decode(shell("pdftotext -layout -f " + std::to_string(page) + " -l " +
                       std::to_string(page) + " " + quoted(pdf.string()) + " -")
                     .text);
      EXPECT_NE(shown.find(glyphs("FOLIAN SORTED BY TITLE")), std::u32string::npos)
          << what << ": page " << page << " has its header";
      EXPECT_NE(shown.find(glyphs("Page   " + std::to_string(page))), std::u32string::npos)
          << what << ": page " << page << " is numbered on its first line, unwrapped";
    }
    // In title order the record of accents is the first.
    const std::u32string first =
        decode(shell("pdftotext -layout -f 1 -l 1 " + quoted(pdf.string()) + " -").text);
    EXPECT_NE(first.find(glyphs("Title:    CAFÉ CRème")), std::u32string::npos) << what;
    EXPECT_NE(first.find(glyphs("Description:    naïve été")), std::u32string::npos) << what;
  }
};

TEST_F(PrintingTest, TheDefaultLpGetsTextThatItsTextFilterPrintsOneSheetAPageOnA4AndLetter) {
  const fs::path bin = dir / "bin";
  fs::create_directory(bin);
  // A spooler's lp: keeps its options and the job.
  std::ofstream(bin / "lp") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > "
                            << quoted((dir / "lp-args").string()) << "\ncat > "
                            << quoted((dir / "job").string()) << "\n";
  ::chmod((bin / "lp").c_str(), 0755);
  printWith(settingsOf({{"PATH", bin.string()}}));

  // The options go to the filter as lp's -o hands them on.
  std::string options;
  const std::string args = readBytes(dir / "lp-args");
  for (std::size_t at = 0, next; (next = args.find("-o\n", at)) != std::string::npos;) {
    const std::size_t end = args.find('\n', next + 3);
    options += " " + args.substr(next + 3, end - next - 3);
    at = end;
  }
  ASSERT_FALSE(options.empty()) << args;
  for (const char* size : {"A4", "Letter"}) {
    const fs::path pdf = dir / (std::string(size) + ".pdf");
    const Output filtered =
        shell("PPD=" + quoted(kGenericPpd) + " CHARSET=utf-8 " + kTextToPdf +
              " 1 folian listing 1 " + quoted(std::string("PageSize=") + size + options) + " " +
              quoted((dir / "job").string()) + " > " + quoted(pdf.string()) + " 2>/dev/null");
    ASSERT_EQ(filtered.status, 0) << size;
    expectTwoPagesWithTheAccents(pdf, size);
  }
}

// The lines of the manual page after `.\" recipe: NAME`, up to `.fi`, as the user reads them.
std::string recipe(const std::string& name) {
  std::ifstream page(std::string(FOLIAN_TEST_SOURCE_DIR) + "/../docs/folian.1");
  std::string line, text;
  bool inside = false;
  while (std::getline(page, line)) {
    if (line == ".\\\" recipe: " + name) {
      inside = true;
    } else if (inside && line == ".fi") {
      break;
    } else if (inside && line != ".nf") {
      text += line + "\n";
    }
  }
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\fB", ""}, {"\\fP", ""}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\-", "-"}, {"\\e", "\\"}};
  for (const auto& [escape, meaning] : escapes) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) {
      text.replace(at, escape.size(), meaning);
    }
  }
  return text;
}

TEST_F(PrintingTest, TheManualsRecipeForAPdfFileOfTheListing) {
  const std::string lines = recipe("pdf");
  ASSERT_NE(lines.find("FOLIAN_PRINTER="), std::string::npos) << lines;
  // The settings the recipe leaves in the shell that starts FOLIAN.
  const Output set = shell("sh -c " + quoted(lines + "printf '%s\\n%s' \"$FOLIAN_PRINTER_FORMAT\" "
                                                     "\"$FOLIAN_PRINTER\""));
  ASSERT_EQ(set.status, 0) << lines;
  const std::size_t split = set.text.find('\n');
  printWith(settingsOf({{"FOLIAN_PRINTER_FORMAT", set.text.substr(0, split)},
                        {"FOLIAN_PRINTER", set.text.substr(split + 1)},
                        {"PATH", "/usr/bin:/bin"}}));
  expectTwoPagesWithTheAccents(dir / "listing.pdf", "the recipe's listing.pdf");
}

TEST_F(PrintingTest, TheManualsRecipeForPlainTextOfTheKeptListing) {
  printWith(settingsOf({{"PATH", (dir / "nowhere").string()}}), true);  // into FOLIAN.PRN
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  devices::StringSink text;
  devices::TextPages pages(text);
  devices::Printer printer(pages);
  print::printListing(session, printer);
  pages.finish();

  const std::string lines = recipe("text");
  ASSERT_NE(lines.find("FOLIAN.PRN"), std::string::npos) << lines;
  const Output made =
      shell("cd " + quoted(dir.path().string()) + " && LC_ALL=C.UTF-8 sh -c " + quoted(lines));
  ASSERT_EQ(made.status, 0) << lines;
  // The same lines as the text format, accents and the header's overprint right, without the
  // form feeds.
  std::string want = text.bytes();
  std::erase(want, '\f');
  EXPECT_EQ(readBytes(dir / "listing.txt"), want);
}

}  // namespace
}  // namespace folian::app
