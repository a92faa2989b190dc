#include "devices/printer_job.h"

#include "devices/run_command.h"

namespace folian::devices {

PrinterJob::PrinterJob(const std::vector<std::string>& command, const std::filesystem::path& file)
    : command_(command) {
  if (command_.empty()) {
    file_ = std::make_unique<ReplacingFile>(file);
  } else {
    spool_ = std::make_unique<SpoolFile>();
  }
}

ByteSink& PrinterJob::sink() {
  if (spool_) return *spool_;
  return *file_;
}

JobOutcome PrinterJob::finish() {
  JobOutcome outcome;
  if (file_) {
    file_->commit();
    outcome.kind = JobOutcome::Kind::kWrittenToFile;
    outcome.file = file_->target();
    return outcome;
  }
  const ProgramResult result = runProgramOnInput(command_, spool_->finish());
  outcome.status = result.status;
  if (result.status != 0) {
    outcome.kind = JobOutcome::Kind::kCommandFailed;
    outcome.firstErrorLine = result.firstErrorLine;
  }
  return outcome;
}

std::string commandLineOf(const std::vector<std::string>& argv) {
  if (argv.size() == 3 && argv[0] == "/bin/sh" && argv[1] == "-c") return argv[2];
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace folian::devices
