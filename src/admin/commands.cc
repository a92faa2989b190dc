#include "admin/commands.h"

#include <string>
#include <vector>

#include "admin/maintenance.h"

namespace folian::admin {

namespace {

void printLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace

bool runCommand(std::string_view name, const CommandOptions& options,
                const std::filesystem::path& directory, std::FILE* out, data::Env& env) {
  if (name == "init") {
    std::fprintf(out, "%s\n", initCatalogs(directory, options.sample, env).c_str());
    return true;
  }
  if (name == "check") {
    const std::vector<Problem> problems = checkCatalogs(directory, env);
    printLines(out, problemLines(problems));
    printLines(out, adviceLines(problems, directory));
    if (problems.empty()) {
      std::fprintf(out, "%s: all tables and indexes are sound\n", directory.c_str());
    }
    return problems.empty();
  }
  if (name == "reindex") {
    printLines(out, reindexCatalogs(directory, env));
    return true;
  }
  const std::vector<std::string> repaired = repairTables(directory, env);
  printLines(out, repaired);
  if (repaired.empty()) std::fprintf(out, "%s: nothing to repair\n", directory.c_str());
  return true;
}

}  // namespace folian::admin
