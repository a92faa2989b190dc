/*
 * Checks how exports and printer listings reach the disk or a print command, using real files,
 * child processes and limits instead of fakes. Text files and replacing files are written under a
 * temporary name and put in place only by their closing call, so the tests look at the folder
 * before and after that call, and after an object is dropped without it. Printer jobs collect
 * bytes through a sink, and finish() hands them to a command or leaves them in a file; the outcome
 * is compared with what the command really did. The last part kills a writer halfway and follows
 * its leftover temporary through the catalog check and later writes. The tests rely on Linux:
 * /proc, /sys and /bin/sh.
 */
#include "devices/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "admin/maintenance.h"
#include "devices/printer_job.h"
#include "devices/run_command.h"
#include "devices/text_file.h"
#include "support/temp_dir.h"

namespace folian::devices {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The names in a folder, for checking that no temporary file was left behind.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting lets callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Makes every write past `bytes` of a file fail as on a full disk, for its lifetime.
class FileSizeLimit {
 public:
  // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with EFBIG instead, which is what the tests need to see. Only the
  // soft limit is lowered, so the destructor may raise it again without privileges. The limit
  // holds for the whole process, so keep the lifetime short.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is lifted before the signal gets its default action back; in the other order a write
  // in between could still kill the test process.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit saved_{};
};

// Only a last path component without an extension gets one: the folder part stays as it is, and
// .PRN is not turned into .TXT.
TEST(TextFileTest, NamesWithoutAnExtensionGetTxt) {
  EXPECT_EQ(textFileName("REGULAR"), "REGULAR.TXT");
  EXPECT_EQ(textFileName("dir/COMPUTER"), "dir/COMPUTER.TXT");
  EXPECT_EQ(textFileName("LIST.PRN"), "LIST.PRN");
}

TEST(TextFileTest, LinesEndInCrLfAndClosingAppendsTheEndOfFileByte) {
  TempDir dir;
  TextFile file(dir / "REGULAR");
  file.newLine();
  file.write("   TITLE      : \x80\xE9\x1b\x07");
  file.newLine();
  file.write(" ");
  EXPECT_FALSE(std::filesystem::exists(dir / "REGULAR.TXT")) << "in place only when closed";
  file.close();
  // Each newLine() gives CR LF, the bytes 80, E9, 1B and 07 pass through unconverted, and close()
  // adds the single byte 1A after the last space.
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "\r\n   TITLE      : \x80\xE9\x1b\x07\r\n \x1a");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"REGULAR.TXT"});

  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected permissions are 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(std::filesystem::status(dir / "REGULAR.TXT").permissions(),
            static_cast<std::filesystem::perms>(0666 & ~mask))
      << "a new file's permissions follow the file mode mask, as any new file's";
}

TEST(TextFileTest, ReplacesAnOldFileOnlyWhenComplete) {
  TempDir dir;
  writeBytes(dir / "REGULAR.TXT", "old contents");
  {
    TextFile file(dir / "REGULAR.TXT");
    file.write("new");
    EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "old contents");
    file.close();
  }
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "new\x1a");

  {
    // Leaving the block without close() must discard the temporary: the name list below would show
    // it if it stayed.
    TextFile abandoned(dir / "REGULAR.TXT");
    abandoned.write("never closed");
  }
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "new\x1a") << "a file not closed changes nothing";
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"REGULAR.TXT"});
}

TEST(TextFileTest, AFailedWriteKeepsTheOldFileAndSaysWhichFileAndWhy) {
  TempDir dir;
  writeBytes(dir / "REGULAR.TXT", "old contents");
  try {
    // Declared before the file, so it is destroyed after it, and both are gone before the handler
    // runs: the checks there and below work without the limit. The loop writes 1,000,000 bytes
    // against 4096, so buffering cannot hide the failure; whether write() or close() reports it
    // does not matter here.
    FileSizeLimit full(4096);
    TextFile file(dir / "REGULAR.TXT");
    const std::string line(1000, 'x');
    for (int i = 0; i < 1000; ++i) file.write(line);
    file.close();
    ADD_FAILURE() << "wrote past the limit";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.file(), dir / "REGULAR.TXT");
    // This is the system's text for EFBIG, so the reason comes from the failed call and not from a
    // general message.
    EXPECT_EQ(error.reason(), "File too large");
  }
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "old contents");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"REGULAR.TXT"});
}

TEST(TextFileTest, NamesThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir / "REGULAR.TXT");
  writeBytes(dir / "REGULAR.TXT" / "inside", "kept");
  try {
    // The constructor itself has to throw, and the name it reports is the one with .TXT added, not
    // the one passed in.
    TextFile file(dir / "REGULAR");
    ADD_FAILURE() << "a directory at the name was taken";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.file(), dir / "REGULAR.TXT");
    EXPECT_EQ(error.reason(), "a directory has that name");
  }
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT" / "inside"), "kept");

  // A folder no file can be made in (even by root).
  try {
    TextFile file("/sys/REGULAR");
    ADD_FAILURE() << "a file was made in /sys";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.file(), "/sys/REGULAR.TXT");
    EXPECT_EQ(error.reason(), "cannot create a file in /sys: Permission denied");
  }
}

TEST(TextFileTest, ASymbolicLinkAtTheNameIsReplacedNotWrittenThrough) {
  TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  writeBytes(dir / "elsewhere" / "precious", "precious");
  // The link points at a file with contents of its own: opening the name for writing would
  // overwrite that file, while a rename replaces the link itself.
  std::filesystem::create_symlink(dir / "elsewhere" / "precious", dir / "REGULAR.TXT");
  TextFile file(dir / "REGULAR.TXT");
  file.write("export");
  file.close();
  EXPECT_EQ(readBytes(dir / "elsewhere" / "precious"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "REGULAR.TXT"));
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "export\x1a");
}

// The count includes the descriptor the iterator holds on /proc/self/fd while it runs. Each call
// adds the same one, so counts may be compared with each other but do not stand alone.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(RenameOverTest, ReplacesTheOldFileAndLetsGoOfItWithoutLeavingADescriptor) {
  TempDir dir;
  writeBytes(dir / "REGULAR.TXT", "old contents");
  writeBytes(dir / "new", "new");
  // Taken before the rename, as the baseline that the count must come back to.
  const std::size_t before = openDescriptors();
  EXPECT_EQ(renameOver(dir / "new", dir / "REGULAR.TXT"), 0);
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"REGULAR.TXT"});
  // The old file is let go of on another thread: give it time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls instead of sleeping a fixed time: it normally ends as soon as the descriptor is gone,
  // and after ten seconds the check below fails instead of hanging.
  while (openDescriptors() != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(openDescriptors(), before) << "the old file's descriptor is closed";

  // The return value is 0 or the errno of the failure, here ENOENT because the source does not
  // exist. No waiting is allowed for this time: the descriptor count must be right at once.
  EXPECT_EQ(renameOver(dir / "missing", dir / "REGULAR.TXT"), ENOENT);
  EXPECT_EQ(readBytes(dir / "REGULAR.TXT"), "new") << "a failed rename keeps the file";
  EXPECT_EQ(openDescriptors(), before) << "nor keeps a descriptor of it";
}

TEST(PrinterJobTest, ACommandReadsTheWholeJobOnItsStandardInput) {
  TempDir dir;
  // The literal is split after \x1b because E is a hexadecimal digit and would be read as part of
  // the escape. The 300,000 bytes are more than a Linux pipe holds by default (64 KiB), so a job
  // cut short after one pipeful would show.
  const std::string bytes = std::string(
                                "\x1b"
                                "E header\r\n") +
                            std::string(300000, 'r') + "\f\r";
  const std::filesystem::path out = dir / "listing.prn";
  PrinterJob job({"/bin/sh", "-c", "cat > '" + out.string() + "'; echo done"}, PrintFormat::kEscp,
                 dir / "FOLIAN.PRN");
  job.sink().put(bytes);
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is handed over before the end";
  const JobOutcome outcome = job.finish();
  EXPECT_EQ(outcome.kind, JobOutcome::Kind::kPrinted);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(readBytes(out), bytes);
  EXPECT_FALSE(std::filesystem::exists(dir / "FOLIAN.PRN"));
}

TEST(PrinterJobTest, FailingCommandsReportTheirStatusAndFirstErrorLineAndTheListingIsKept) {
  TempDir dir;
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string firstErrorLine;
  };
  // The four ways to fail: the command's own exit status with two error lines, of which only the
  // first is kept; the shell's 127 for a command it cannot find; -1 for a program that cannot be
  // started; and 128 plus the signal number for one killed by a signal, here 128 + 15 = 143.
  const std::vector<Case> cases = {
      {{"/bin/sh", "-c", "cat >/dev/null; echo 'lp: no such printer' >&2; echo more >&2; exit 3"},
       3,
       "lp: no such printer"},
      {{"/bin/sh", "-c", "no-such-printer-command-here"}, 127, ""},
      {{(dir / "missing").string()}, -1, ""},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, ""},
  };
  for (const Case& c : cases) {
    // Without this, the listing kept by the previous case would satisfy the checks of this one.
    std::filesystem::remove(dir / "FOLIAN.PRN");
    // The text format too keeps the printer's own bytes.
    PrinterJob job(c.command, c.status == 3 ? PrintFormat::kText : PrintFormat::kEscp,
                   dir / "FOLIAN.PRN");
    job.sink().put(
        "\x1b"
        "Ebytes\f\r");
    const JobOutcome outcome = job.finish();
    EXPECT_EQ(outcome.kind, JobOutcome::Kind::kCommandFailed) << commandLineOf(c.command);
    EXPECT_EQ(outcome.status, c.status) << commandLineOf(c.command);
    EXPECT_EQ(outcome.file, dir / "FOLIAN.PRN");
    EXPECT_EQ(outcome.keepFailure, "");
    EXPECT_EQ(readBytes(dir / "FOLIAN.PRN"),
              "\x1b"
              "Ebytes\f\r")
        << commandLineOf(c.command);
    // Shells word this message differently, so only the part they share is looked for, and the
    // empty string in the case is not used.
    if (c.status == 127) {
      EXPECT_NE(outcome.firstErrorLine.find("not found"), std::string::npos)
          << outcome.firstErrorLine;
    } else {
      EXPECT_EQ(outcome.firstErrorLine, c.firstErrorLine) << commandLineOf(c.command);
    }
  }
}

TEST(PrinterJobTest, WithoutACommandTheJobGoesIntoTheFileWhenComplete) {
  TempDir dir;
  writeBytes(dir / "FOLIAN.PRN", "last listing");
  {
    // An empty command selects the file as the destination. Dropped without finish(), the job must
    // leave the last listing as it was.
    PrinterJob abandoned({}, PrintFormat::kEscp, dir / "FOLIAN.PRN");
    abandoned.sink().put("half a listing");
  }
  EXPECT_EQ(readBytes(dir / "FOLIAN.PRN"), "last listing");
  PrinterJob job({}, PrintFormat::kText, dir / "FOLIAN.PRN");
  job.sink().put("a listing\f\r");
  const JobOutcome outcome = job.finish();
  EXPECT_EQ(outcome.kind, JobOutcome::Kind::kWrittenToFile);
  EXPECT_EQ(outcome.file, dir / "FOLIAN.PRN");
  EXPECT_EQ(readBytes(dir / "FOLIAN.PRN"), "a listing\f\r") << "the file holds the printer's bytes";
}

TEST(PrinterJobTest, TheTextFormatHandsTheCommandTheTextPages) {
  TempDir dir;
  const std::filesystem::path out = dir / "listing.txt";
  PrinterJob job({"/bin/sh", "-c", "cat > '" + out.string() + "'"}, PrintFormat::kText,
                 dir / "FOLIAN.PRN");
  job.sink().put(
      "\x1b"
      "E head\r\n\x82\f\r"
      "\x1b"
      "Fnext\f\r");
  EXPECT_EQ(job.finish().kind, JobOutcome::Kind::kPrinted);
  // Traced through: ESC E and ESC F vanish, CR LF becomes LF, and byte 82 becomes é in UTF-8 (C3
  // A9). The unfinished line before the first form feed gets its own LF, the form feed then stands
  // between the pages, and the one after the last page is dropped.
  EXPECT_EQ(readBytes(out), " head\n\xc3\xa9\n\fnext\n");
}

// Whether process `pid` runs: it exists and has not ended (a process that ended stays a zombie
// until it is waited for).
bool isRunning(pid_t pid) {
  // The line has the form "123 (sleep) S ...", with the state two characters after the closing
  // parenthesis. The last parenthesis is searched for because a program's name may itself contain
  // one. If none is found, as in an empty text, the process counts as not running.
  const std::string stat = readBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(')');
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

TEST(PrinterJobTest, ACommandThatDoesNotEndIsStoppedWithAllItStartedAndTheListingKept) {
  TempDir dir;
  const std::filesystem::path trapped = dir / "trapped";
  const std::filesystem::path pids = dir / "pids";
  // The command starts a program of its own, and says when it was asked to end.
  const std::string command = "sleep 300 & echo $! > '" + pids.string() + "'; trap 'echo TERM > '" +
                              trapped.string() + "'; exit 1' TERM; while :; do sleep 1; done";
  PrinterJob job({"/bin/sh", "-c", command}, PrintFormat::kEscp, dir / "FOLIAN.PRN");
  job.sink().put("listing\f\r");
  int asked = 0;
  const auto start = std::chrono::steady_clock::now();
  // The callback answers false the first time, which means keep waiting, and true the second,
  // which means give up.
  const JobOutcome outcome = job.finish([&] { return ++asked == 2; });
  EXPECT_GE(std::chrono::steady_clock::now() - start, PrinterJob::kFirstWait);
  EXPECT_EQ(asked, 2) << "asked until it gives up";
  EXPECT_EQ(outcome.kind, JobOutcome::Kind::kGivenUp);
  EXPECT_EQ(readBytes(trapped), "TERM\n") << "ended politely first";
  // The background sleep would last 300 seconds, so finding it gone shows that it was stopped and
  // did not run out. The line break after the number does not disturb stoi.
  EXPECT_FALSE(isRunning(std::stoi(readBytes(pids)))) << "what it started ended with it";
  EXPECT_EQ(outcome.file, dir / "FOLIAN.PRN");
  EXPECT_EQ(readBytes(dir / "FOLIAN.PRN"), "listing\f\r");

  // One that will not end when asked is made to.
  PrinterJob stubborn({"/bin/sh", "-c", "trap '' TERM; while :; do sleep 1; done"},
                      PrintFormat::kEscp, dir / "FOLIAN.PRN");
  EXPECT_EQ(stubborn.finish([] { return true; }).kind, JobOutcome::Kind::kGivenUp);

  // A command that ends while it is waited for is not asked about again.
  PrinterJob slow({"/bin/sh", "-c", "sleep 1"}, PrintFormat::kEscp, dir / "SLOW.PRN");
  int waits = 0;
  EXPECT_EQ(slow.finish([&] {
                  ++waits;
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  return false;
                })
                .kind,
            JobOutcome::Kind::kPrinted);
  EXPECT_GE(waits, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "SLOW.PRN"));
}

// A command wrapped in /bin/sh -c is shown as the script alone; one given as separate arguments is
// joined with spaces.
TEST(PrinterJobTest, TheCommandIsNamedAsTheUserWroteIt) {
  EXPECT_EQ(commandLineOf({"/bin/sh", "-c", "lp -d office -o raw"}), "lp -d office -o raw");
  EXPECT_EQ(commandLineOf({"/usr/bin/lp", "-o", "raw"}), "/usr/bin/lp -o raw");
}

}  // namespace
}  // namespace folian::devices

namespace folian::devices {
namespace {

// The hidden files of a folder, by name.
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  // The test below depends on this order: it takes left[0] for the FOLIAN.PRN temporary and
  // left[1] for the REGULAR.TXT one, though they were made the other way round.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes part of `target` under its temporary name in a child that is killed before the rename.
void killedWriting(const std::filesystem::path& target) {
  const pid_t child = ::fork();
  if (child == 0) {
    ReplacingFile file(target);
    file.put("half of an export");
    ::_exit(0);  // a kill: nothing unwinds, nothing is removed
  }
  // Waiting until the child has ended matters: afterwards the temporary has no live writer, which
  // is what tells it from one still being written.
  int status = 0;
  ::waitpid(child, &status, 0);
}

// An export and a kept listing killed between their temporary's creation and its rename: check
// names each temporary left, the next write of the same file removes its own (and no other, nor
// one a writer is writing now), and none is left after both.
TEST(OutputTemporaryTest, ATemporaryAKillLeftIsReportedAndRemovedByTheNextWriteOfItsFile) {
  const testing::TempDir dir;
  // Done before the kills, so that the folder is a valid catalog and the check has nothing but the
  // temporaries to report.
  admin::initCatalogs(dir.path(), false);
  killedWriting(dir / "REGULAR.TXT");
  killedWriting(dir / "FOLIAN.PRN");
  const std::vector<std::string> left = hiddenFiles(dir.path());
  ASSERT_EQ(left.size(), 2u);
  const std::vector<std::string> problems = admin::problemLines(admin::checkCatalogs(dir.path()));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], left[0] +
                             ": a temporary file that an export or listing into "
                             "FOLIAN.PRN left behind when it was cut off");
  EXPECT_EQ(problems[1], left[1] +
                             ": a temporary file that an export or listing into "
                             "REGULAR.TXT left behind when it was cut off");

  ReplacingFile next(dir / "REGULAR.TXT");
  next.put("the whole export");
  next.commit();
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{left[0]}) << "the listing's is kept";
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())).size(), 1u);
  {
    // Three hidden files are expected: the killed listing's and one for each of these two writers.
    // The check still reports only the first. Neither writer commits, so both temporaries go at
    // the end of the block and the earlier export stays in place.
    ReplacingFile writing(dir / "REGULAR.TXT");
    ReplacingFile second(dir / "REGULAR.TXT");  // leaves the one being written alone
    EXPECT_EQ(hiddenFiles(dir.path()).size(), 3u);
    EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())).size(), 1u)
        << "one being written is not reported";
  }
  ReplacingFile listing(dir / "FOLIAN.PRN");
  listing.put("a listing");
  listing.commit();
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(testing::readBytes(dir / "REGULAR.TXT"), "the whole export");
}

}  // namespace
}  // namespace folian::devices
