/*
 * Names a text file and ends it: close() has to put the 1Ah byte before commit(), which completes
 * the file.
 */
#include "devices/text_file.h"

namespace folian::devices {

std::filesystem::path textFileName(const std::filesystem::path& name) {
  if (name.has_extension()) return name;
  std::filesystem::path named = name;
  named += ".TXT";
  return named;
}

TextFile::TextFile(const std::filesystem::path& name) : file_(textFileName(name)) {}

void TextFile::close() {
  file_.put("\x1a");
  file_.commit();
}

}  // namespace folian::devices
