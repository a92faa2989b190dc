// What folian-admin's commands print, and the folder each needs, around the work of
// init.cc, check.cc, reindex.cc and repair.cc.
#include "admin/commands.h"

#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/advice.h"
#include "catalog/catalog_folder.h"

namespace folian::admin {

namespace {

void printLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
}

// Why `directory` cannot be worked on by `command`, or "": a folder that is missing (init
// creates it), not a folder, or cannot be read; and, for the commands that work on a catalog's
// records, a folder that holds none.
std::string folderProblem(data::Env& env, std::string_view command, const std::string& directory) {
  const std::string problem = catalog::folderProblem(directory, env);
  if (!problem.empty() && !(command == "init" && problem == "no such folder")) {
    return directory + ": " + problem;
  }
  if (command != "init" && command != "check" && !catalog::holdsCatalog(directory, env)) {
    return directory + ": holds no catalog";
  }
  return "";
}

}  // namespace

bool folderUsable(std::string_view command, const std::string& directory, std::FILE* err,
                  data::Env& env) {
  const std::string problem = folderProblem(env, command, directory);
  if (problem.empty()) return true;
  std::fprintf(err, "folian-admin %s: %s\n", std::string(command).c_str(), problem.c_str());
  if (problem.ends_with("holds no catalog")) {
    std::fprintf(err, "%s\n",
                 catalog::adviceFor(data::DataError::Remedy::kCreateCatalog, directory).c_str());
  }
  return false;
}

bool runCommand(std::string_view command, const CommandOptions& options,
                const std::string& directory, std::FILE* out, std::FILE* err, data::Env& env) {
  if (!folderUsable(command, directory, err, env)) return false;
  if (command == "init") {
    std::fprintf(out, "%s\n", initCatalogs(directory, options.sample, env).c_str());
    return true;
  }
  if (command == "check") {
    const std::vector<Problem> problems = checkCatalogs(directory, env);
    printLines(out, problemLines(problems));
    for (const std::string& advice : adviceLines(problems, directory)) {
      if (const std::string line = adviceAfter(command, advice); !line.empty()) {
        std::fprintf(out, "%s\n", line.c_str());
      }
    }
    if (problems.empty()) {
      std::fprintf(out, "%s: all tables and indexes are sound\n", directory.c_str());
    }
    return problems.empty();
  }
  if (command == "reindex") {
    printLines(out, reindexCatalogs(directory, env));
    return true;
  }
  const std::vector<std::string> repaired = repairTables(directory, env);
  printLines(out, repaired);
  if (repaired.empty()) std::fprintf(out, "%s: nothing to repair\n", directory.c_str());
  return true;
}

// `advice` without what it tells of `command`, the command that just reported the problem:
// running it again would only report it again. The advice is a sentence of clauses apart by
// "; "; those naming the command are left out.
std::string adviceAfter(std::string_view command, const std::string& advice) {
  const std::string named = "'folian-admin " + std::string(command) + " ";
  std::vector<std::string> kept;
  std::string_view rest = advice;
  while (!rest.empty()) {
    const std::size_t end = rest.find("; ");
    std::string clause(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    if (clause.find(named) == std::string::npos) kept.push_back(std::move(clause));
  }
  if (kept.empty()) return "";
  if (kept.front().starts_with("then ")) kept.front().erase(0, 5);
  std::string out;
  for (const std::string& clause : kept) out += (out.empty() ? "" : "; ") + clause;
  if (out.back() != '.') out += '.';
  return out;
}

}  // namespace folian::admin
