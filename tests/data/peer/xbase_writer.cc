// Writes a Regular catalog table and its two indexes with Debian's libxbase64, an xBase library
// independent of ours, so the tests can read files another program wrote.
//
//   folian_xbase_writer DIR < records
//
// Each line of the input is one record, "TITLE|TYPE", appended in that order with both indexes
// open. Writes DIR/REGULAR.DBF, DIR/RTYPE.NTX and DIR/RTITLE.NTX, then prints each index's
// record numbers in the order its page holds them, read from the file's bytes:
//   RTYPE 10 4 9 6 ...
//   RTITLE 4 5 6 3 1 ...
// Exits 1 with a message on any failure, and when an index needs more than one page (this
// library's trees are only trustworthy within one).
//
// libxbase64 3.1.2 on amd64 is not 64-bit clean; three of its routines are replaced here (the
// library reaches them through the PLT and the vtable, so these definitions take their place),
// and the field lengths it leaves out of the table's field descriptors are written in.

#include <xbase64/xbase64.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint16_t get16(const char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::uint32_t get32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// The library's own versions return four uninitialised high bytes.
xbLong xbXBase::GetLong(const char* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

xbULong xbXBase::GetULong(const char* p) {
  return get32(p);
}

// The library's own version steps over the 4-byte fields of the header by sizeof(long).
xbShort xbNtx::GetHeadNode() {
  char page[1024];
  if (std::fseek(indexfp, 0, SEEK_SET) != 0) return XB_SEEK_ERROR;
  if (std::fread(page, sizeof page, 1, indexfp) != 1) return XB_READ_ERROR;
  HeadNode.Signature = get16(page + 0);
  HeadNode.Version = get16(page + 2);
  HeadNode.StartNode = get32(page + 4);
  HeadNode.UnusedOffset = get32(page + 8);
  HeadNode.KeySize = get16(page + 12);
  HeadNode.KeyLen = get16(page + 14);
  HeadNode.DecimalCount = get16(page + 16);
  HeadNode.KeysPerNode = get16(page + 18);
  HeadNode.HalfKeysPerNode = get16(page + 20);
  std::memcpy(HeadNode.KeyExpression, page + 22, sizeof HeadNode.KeyExpression);
  HeadNode.Unique = static_cast<unsigned char>(page[278]);
  return XB_NO_ERROR;
}

namespace {

struct Field {
  const char* name;
  unsigned char width;
};
// The widths folian-admin gives a Regular table.
constexpr Field kFields[] = {{"TITLE", 64}, {"AUTHOR", 40}, {"TYPE", 14},
                             {"DESC", 64},  {"LOC", 30},    {"COM", 64}};

[[noreturn]] void fail(const std::string& what, int code = 0) {
  std::cerr << "folian_xbase_writer: " << what;
  if (code != 0) std::cerr << ": " << xbXBase::GetErrorMessage(static_cast<xbShort>(code));
  std::cerr << "\n";
  std::exit(1);
}

void check(int code, const std::string& what) {
  if (code != XB_NO_ERROR) fail(what, code);
}

void createTableAndIndexes(xbXBase& base, const std::string& dbf, const std::string& typeIndex,
                           const std::string& titleIndex) {
  std::vector<xbSchema> schema;
  for (const Field& field : kFields) {
    xbSchema s{};
    std::strcpy(s.FieldName, field.name);
    s.Type = XB_CHAR_FLD;
    s.FieldLen = field.width;
    schema.push_back(s);
  }
  schema.push_back(xbSchema{});
  xbDbf table(&base);
  check(table.CreateDatabase(dbf.c_str(), schema.data(), XB_OVERLAY), "creating " + dbf);
  xbNtx type(&table), title(&table);
  check(type.CreateIndex(typeIndex.c_str(), "TYPE", XB_NOT_UNIQUE, XB_OVERLAY), typeIndex);
  check(title.CreateIndex(titleIndex.c_str(), "TITLE", XB_NOT_UNIQUE, XB_OVERLAY), titleIndex);
  check(table.CloseDatabase(), "closing " + dbf);

  // The library writes every field length as 0: put them in (bytes 16 and 17 of each field
  // descriptor, which start at offset 32).
  std::FILE* file = std::fopen(dbf.c_str(), "r+b");
  if (file == nullptr) fail("cannot reopen " + dbf);
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    if (std::fseek(file, static_cast<long>(32 + 32 * i + 16), SEEK_SET) != 0 ||
        std::fputc(kFields[i].width, file) == EOF || std::fputc(0, file) == EOF) {
      fail("cannot patch the field lengths of " + dbf);
    }
  }
  if (std::fclose(file) != 0) fail("cannot patch the field lengths of " + dbf);
}

// The record numbers of a one-page index in the order of its offsets table.
std::vector<std::uint32_t> recordsInOrder(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 2048) fail(path + " is not one header page and one key page");
  const char* root = bytes.data() + get32(bytes.data() + 4);
  if (root != bytes.data() + 1024) fail(path + ": the root is not the page after the header");
  std::vector<std::uint32_t> records;
  const std::uint16_t count = get16(root);
  for (std::uint16_t i = 0; i <= count; ++i) {
    const char* item = root + get16(root + 2 + 2 * i);
    if (get32(item) != 0) fail(path + ": the key page has a child page");
    if (i < count) records.push_back(get32(item + 4));
  }
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: folian_xbase_writer DIR < records");
  const std::filesystem::path dir = argv[1];
  const std::string dbf = (dir / "REGULAR.DBF").string();
  const std::string typeIndex = (dir / "RTYPE.NTX").string();
  const std::string titleIndex = (dir / "RTITLE.NTX").string();
  xbXBase base;
  createTableAndIndexes(base, dbf, typeIndex, titleIndex);

  xbDbf table(&base);
  check(table.OpenDatabase(dbf.c_str()), "opening " + dbf);
  xbNtx type(&table), title(&table);
  check(type.OpenIndex(typeIndex.c_str()), "opening " + typeIndex);
  check(title.OpenIndex(titleIndex.c_str()), "opening " + titleIndex);
  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) fail("a record line without '|': " + line);
    check(table.BlankRecord(), "blanking a record");
    check(table.PutField("TITLE", line.substr(0, bar).c_str()), "TITLE of " + line);
    check(table.PutField("TYPE", line.substr(bar + 1).c_str()), "TYPE of " + line);
    check(table.AppendRecord(), "appending " + line);
  }
  check(table.CloseDatabase(), "closing " + dbf);

  for (const auto& [name, path] : {std::pair{"RTYPE", typeIndex}, {"RTITLE", titleIndex}}) {
    std::cout << name;
    for (std::uint32_t record : recordsInOrder(path)) std::cout << ' ' << record;
    std::cout << '\n';
  }
  return 0;
}
