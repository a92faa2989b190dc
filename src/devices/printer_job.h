#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/byte_sink.h"
#include "devices/output_file.h"

namespace folian::devices {

// How a printer job was handed over.
struct JobOutcome {
  enum class Kind {
    kPrinted,        // the printer command took it and ended with status 0
    kWrittenToFile,  // there is no printer command: it is in `file`
    kCommandFailed,  // the command could not start (status -1) or ended with another status
  };
  Kind kind = Kind::kPrinted;
  int status = 0;
  std::string firstErrorLine;  // kCommandFailed: the command's first line of error output
  std::filesystem::path file;  // kWrittenToFile
};

// The bytes of one whole listing, collected while it runs and handed over only when it is
// complete, so a listing that fails half-way never leaves half a job anywhere:
//   - with a printer command, the bytes are spooled to a temporary file and the command reads
//     them on its standard input once finish() is called;
//   - without one, they go to `file`, which takes the place of an old one only when complete.
// A job destroyed without finish() hands over nothing.
class PrinterJob {
 public:
  // Throws OutputError when the spool or the file cannot be made.
  PrinterJob(const std::vector<std::string>& command, const std::filesystem::path& file);

  ByteSink& sink();
  // Hands the bytes over. Throws OutputError when they cannot be written out.
  JobOutcome finish();

 private:
  std::vector<std::string> command_;
  std::unique_ptr<SpoolFile> spool_;
  std::unique_ptr<ReplacingFile> file_;
};

// The command line of `argv` as the user wrote it: the command of "/bin/sh -c COMMAND", else the
// words of argv one after the other.
std::string commandLineOf(const std::vector<std::string>& argv);

}  // namespace folian::devices
