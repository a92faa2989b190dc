// A slip undone with the real programs: a record changed and deleted through the forms in a
// pseudo-terminal, found in folian-admin trash as it was, put back with undelete, listed by the
// title picker and opened by the view form, and the rest of the trash emptied.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

// What `folian-admin ARGS` prints on standard output, and its exit status.
struct Ran {
  std::string out;
  int status = -1;
};
Ran admin(const std::string& args) {
  Ran ran;
  std::FILE* pipe =
      ::popen((std::string(FOLIAN_ADMIN_EXE) + " " + args + " 2>/dev/null").c_str(), "r");
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    ran.out.append(buffer, got);
  }
  ran.status = ::pclose(pipe);
  return ran;
}

class TrashEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), true);
    data::Table table(dir_.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    table.appendRecord({{catalog::kTitle, "ZZ SLIP"},
                        {catalog::kAuthor, "A WRITER"},
                        {catalog::kType, "NOVEL"},
                        {catalog::kLoc, "SHELF 9"}});
  }

  // FOLIAN started on the Regular catalog, at its main menu.
  void start(PtyTerminal& terminal) {
    ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
    terminal.send(" ");
    ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
    terminal.send(kEnter);
    ASSERT_TRUE(rowHas(terminal, 14, "Number of Records"));
  }

  // From the main menu: the operation's letter, Novel, then the last title of the picker, which
  // is the record added (or put back) last.
  void pickTheLast(PtyTerminal& terminal, const char* letter, const std::string& title) {
    terminal.send(letter);
    ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
    terminal.send(kEnter);
    ASSERT_TRUE(rowHas(terminal, 5, "List Of All Items for Type: NOVEL"));
    terminal.send(kEnd);
    ASSERT_TRUE(arrowOn(terminal, title));
    terminal.send(kEnter);
  }

  TempDir dir_;
};

TEST_F(TrashEndToEnd, AChangedAndADeletedRecordComeBackFromTheTrash) {
  const std::string dir = dir_.path().string();
  {
    PtyTerminal terminal({FOLIAN_EXE, "-C", dir});
    start(terminal);
    // Changed: its title typed over.
    pickTheLast(terminal, "c", "ZZ SLIP");
    ASSERT_TRUE(rowHas(terminal, 15, "[ MODIFY a Record ]"));
    terminal.send("yy");
    terminal.send(kCtrlEnd);
    backToTheMainMenu(terminal);
    // Then deleted.
    pickTheLast(terminal, "d", "YY SLIP");
    ASSERT_TRUE(rowHas(terminal, 15, "[ DELETE a Record ]"));
    terminal.send("y");
    backToTheMainMenu(terminal);
    terminal.send(kEsc);
    EXPECT_EQ(terminal.waitExit(), 0);
  }
  Ran listed = admin("trash " + dir + " regular");
  ASSERT_EQ(listed.status, 0);
  SCOPED_TRACE(listed.out);
  // Newest first: the deletion of the changed record, then the record as it stood before.
  const std::size_t deleted = listed.out.find("2  DELETED  ");
  const std::size_t changed = listed.out.find("1  CHANGED  ");
  ASSERT_NE(deleted, std::string::npos) << listed.out;
  ASSERT_NE(changed, std::string::npos) << listed.out;
  EXPECT_LT(deleted, changed) << listed.out;
  EXPECT_NE(listed.out.find("YY SLIP | A WRITER | NOVEL\n", deleted), std::string::npos);
  EXPECT_NE(listed.out.find("ZZ SLIP | A WRITER | NOVEL\n", changed), std::string::npos);

  // The record as it was before the change comes back; the picker lists it and the view form
  // opens it, its other fields with it.
  EXPECT_EQ(admin("undelete " + dir + " regular 1").status, 0);
  {
    PtyTerminal terminal({FOLIAN_EXE, "-C", dir});
    start(terminal);
    pickTheLast(terminal, "l", "ZZ SLIP");
    ASSERT_TRUE(rowHas(terminal, 14, "[ VIEW a Record ]"));
    EXPECT_TRUE(rowHas(terminal, 16, "ZZ SLIP"));
    EXPECT_TRUE(rowHas(terminal, 20, "SHELF 9"));
    terminal.send("x");
    backToTheMainMenu(terminal);
    terminal.send(kEsc);
    EXPECT_EQ(terminal.waitExit(), 0);
  }
  listed = admin("trash " + dir + " regular");
  EXPECT_EQ(listed.out.find("CHANGED"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2  DELETED  "), std::string::npos) << "the other keeps its number";
  EXPECT_NE(admin("undelete " + dir + " regular 1").status, 0) << "entry 1 is back already";

  EXPECT_EQ(admin("trash " + dir + " regular --empty").out,
            "took 1 entry out of the trash of the Regular catalog\n");
  EXPECT_EQ(admin("trash " + dir + " regular").out, "");
  EXPECT_EQ(admin("trash " + dir + " regular --json").out, "[]\n");
  EXPECT_EQ(admin("check " + dir).status, 0);
}

}  // namespace
}  // namespace folian::e2e
