/*
 * Collects a listing in a spool or a replacing file, chosen once by whether there is a command,
 * and hands it over in finish(). A command reads the spooled bytes, or text pages made from them;
 * any outcome but kPrinted then copies the unconverted spool into file_.
 */
#include "devices/printer_job.h"

#include <unistd.h>

#include <cerrno>

#include "devices/run_command.h"
#include "devices/text_pages.h"

namespace folian::devices {

namespace {

// Hands every byte of the file open on `fd` to `out`, from the first, whatever the file's
// position.
void copyFrom(int fd, ByteSink& out, const std::filesystem::path& name) {
  std::string buffer(1 << 16, '\0');
  for (off_t offset = 0;;) {
    // Reading at an explicit offset still gets the whole spool after a command has moved the file
    // position it shares with us.
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw OutputError(name, "cannot be read back");
    if (got == 0) return;
    out.put(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
}

}  // namespace

PrinterJob::PrinterJob(const std::vector<std::string>& command, PrintFormat format,
                       const std::filesystem::path& file)
    : command_(command), format_(format), file_(file) {
  // Exactly one of fileOutput_ and spool_ is set from here on; sink() and finish() choose their
  // path by that.
  if (command_.empty()) {
    fileOutput_ = std::make_unique<ReplacingFile>(file_);
  } else {
    spool_ = std::make_unique<SpoolFile>();
  }
}

ByteSink& PrinterJob::sink() {
  if (spool_) return *spool_;
  return *fileOutput_;
}

JobOutcome PrinterJob::finish(const WhileWaiting& whileWaiting) {
  if (fileOutput_) {
    fileOutput_->commit();
    JobOutcome outcome;
    outcome.kind = JobOutcome::Kind::kWrittenToFile;
    outcome.file = fileOutput_->target();
    return outcome;
  }
  const int printed = spool_->finish();
  JobOutcome outcome;
  if (format_ == PrintFormat::kText) {
    // This second spool must outlive runCommand(), which returns only once the command has ended
    // or been stopped.
    SpoolFile text;
    TextPages pages(text);
    copyFrom(printed, pages, "the listing's spool");
    pages.finish();
    outcome = runCommand(text.finish(), whileWaiting);
  } else {
    outcome = runCommand(printed, whileWaiting);
  }
  if (outcome.kind != JobOutcome::Kind::kPrinted) {
    outcome.file = file_;
    outcome.keepFailure = keepInFile();
  }
  return outcome;
}

JobOutcome PrinterJob::runCommand(int input, const WhileWaiting& whileWaiting) {
  RunningProgram program(command_, input);
  JobOutcome outcome;
  if (whileWaiting && !program.waitFor(kFirstWait)) {
    // A zero timeout only polls, so the pace of this loop is set by whileWaiting() itself.
    while (!program.waitFor(std::chrono::milliseconds(0))) {
      if (whileWaiting()) {
        program.stop();
        outcome.kind = JobOutcome::Kind::kGivenUp;
        return outcome;
      }
    }
  }
  // A negative timeout waits without limit; when the end was already seen above, this returns at
  // once.
  program.waitFor(std::chrono::milliseconds(-1));
  const ProgramResult result = program.result();
  outcome.status = result.status;
  if (result.status != 0) {
    outcome.kind = JobOutcome::Kind::kCommandFailed;
    outcome.firstErrorLine = result.firstErrorLine;
  }
  return outcome;
}

// An OutputError becomes the returned text, so the command's own outcome still reaches the caller
// of finish().
std::string PrinterJob::keepInFile() {
  try {
    ReplacingFile kept(file_);
    copyFrom(spool_->finish(), kept, file_);
    kept.commit();
    return "";
  } catch (const OutputError& error) {
    return error.what();
  }
}

std::string commandLineOf(const std::vector<std::string>& argv) {
  if (argv.size() == 3 && argv[0] == "/bin/sh" && argv[1] == "-c") return argv[2];
  std::string line;
  // Words are joined without quoting: {"lp", "a b"} gives "lp a b".
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace folian::devices
