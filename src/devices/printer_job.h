#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/byte_sink.h"
#include "devices/output_file.h"

namespace folian::devices {

// What a printer command reads: the printer's own bytes (the ESC/P codes of emphasized print,
// CR LF lines, blanks to move across, a form feed at each page's end; code page 437), or the
// same pages as UTF-8 text for a spooler's text filter (text_pages.h).
enum class PrintFormat { kEscp, kText };

// How a printer job was handed over.
struct JobOutcome {
  enum class Kind {
    kPrinted,        // the printer command took it and ended with status 0
    kWrittenToFile,  // there is no printer command: it is in `file`
    kCommandFailed,  // the command could not start (status -1) or ended with another status
    kGivenUp,        // the command was ended while it was being waited for
  };
  Kind kind = Kind::kPrinted;
  int status = 0;
  std::string firstErrorLine;  // kCommandFailed: the command's first line of error output
  // kWrittenToFile; kCommandFailed and kGivenUp: the file the listing was kept in.
  std::filesystem::path file;
  // kCommandFailed and kGivenUp: why the listing could not be kept; empty when it was.
  std::string keepFailure;
};

// The bytes of one whole listing, collected while it runs and handed over only when it is
// complete, so a listing that fails half-way never leaves half a job anywhere:
//   - with a printer command, the bytes are spooled to a temporary file and the command reads
//     them (or, for kText, the text made from them) on its standard input once finish() is
//     called; when it fails or is given up, the printer's bytes are kept in `file`;
//   - without one, they go to `file`, which takes the place of an old one only when complete.
// `file` always gets the printer's own bytes. A job destroyed without finish() hands over
// nothing.
class PrinterJob {
 public:
  // Throws OutputError when the spool or the file cannot be made.
  PrinterJob(const std::vector<std::string>& command, PrintFormat format,
             const std::filesystem::path& file);

  ByteSink& sink();

  // Asked while the printer command runs: first after kFirstWait, then again each time it
  // returns false, until the command ends. It may take its time (a key wait of a second); true
  // gives the command up: it is ended with everything it started.
  using WhileWaiting = std::function<bool()>;
  static constexpr std::chrono::milliseconds kFirstWait{500};

  // Hands the bytes over. Throws OutputError when they cannot be written out.
  JobOutcome finish(const WhileWaiting& whileWaiting = {});

 private:
  // Runs the command on the descriptor `input`; kPrinted, kCommandFailed or kGivenUp.
  JobOutcome runCommand(int input, const WhileWaiting& whileWaiting);
  // Copies the spooled bytes into `file_`; the reason when that fails, else "".
  std::string keepInFile();

  std::vector<std::string> command_;
  PrintFormat format_;
  std::filesystem::path file_;
  std::unique_ptr<SpoolFile> spool_;
  std::unique_ptr<ReplacingFile> fileOutput_;
};

// The command line of `argv` as the user wrote it: the command of "/bin/sh -c COMMAND", else the
// words of argv one after the other.
std::string commandLineOf(const std::vector<std::string>& argv);

}  // namespace folian::devices
