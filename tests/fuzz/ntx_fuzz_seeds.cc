// Writes well-formed indexes of several shapes into a folder, as a seed corpus for ntx_fuzz.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/memory_env.h"
#include "data/ntx.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  struct Shape {
    // A maxItem of 0 leaves the choice to build(); other values go to buildWithMaxItem().
    int keySize, maxItem, count;
  };
  for (const Shape& s : {Shape{5, 4, 0}, Shape{5, 4, 1}, Shape{5, 4, 9}, Shape{5, 4, 40},
                         Shape{3, 2, 30}, Shape{8, 0, 60}, Shape{14, 0, 41}, Shape{64, 0, 30}}) {
    folian::data::MemoryEnv env;
    const auto file = env.openFile("SEED.NTX", folian::data::OpenMode::kCreate, false);
    int n = 0;
    // Hands out one entry per call and ends the run with nullopt, at once when count is 0.
    const auto next = [&]() -> std::optional<folian::data::IndexEntry> {
      if (n == s.count) return std::nullopt;
      // Halving n gives neighbours equal keys: n 0 and 1 both make "100000". Cutting to keySize 5
      // makes the first twenty entries "10000", and longer keys are padded with blanks; either way
      // the keys never descend.
      std::string key = std::to_string(100000 + n / 2);
      key.resize(std::size_t(s.keySize), ' ');
      ++n;
      // n has already moved on, so record numbers start at 1.
      return folian::data::IndexEntry{key, std::uint32_t(n)};
    };
    if (s.maxItem == 0) {
      folian::data::NtxIndex::build(*file, "TITLE", s.keySize, next);
    } else {
      folian::data::NtxIndex::buildWithMaxItem(*file, "UPPER(TITLE)", s.keySize, s.maxItem, next);
    }
    // All three numbers go into the name, as in seed-5-4-9, so no shape overwrites another.
    const std::string name = "seed-" + std::to_string(s.keySize) + "-" + std::to_string(s.maxItem) +
                             "-" + std::to_string(s.count);
    std::ofstream(dir / name, std::ios::binary) << env.fileBytes("SEED.NTX");
  }
  return 0;
}
