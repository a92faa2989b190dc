#pragma once

#include <filesystem>
#include <string_view>

#include "devices/output_file.h"
#include "video/console.h"

namespace folian::devices {

// `name` with ".TXT" added when it has no extension ("REGULAR" -> "REGULAR.TXT").
std::filesystem::path textFileName(const std::filesystem::path& name);

// The text file of file echo: every new line is a CR LF and every text its bytes as they are.
// Closing appends the end-of-file byte 1Ah. The file takes the place of one of the same name
// only when it is closed complete (ReplacingFile): until then, and after any failure, the old
// file stays as it was.
class TextFile final : public video::EchoSink {
 public:
  // Opens textFileName(name). Throws OutputError when it cannot be made.
  explicit TextFile(const std::filesystem::path& name);

  // What a new line puts in the file.
  static constexpr std::string_view kLineEnd = "\r\n";

  void newLine() override { file_.put(kLineEnd); }
  void write(std::string_view text) override { file_.put(text); }
  // Appends 1Ah and puts the file in place. Throws OutputError (the old file is kept).
  void close();
  const std::filesystem::path& path() const { return file_.target(); }

 private:
  ReplacingFile file_;
};

}  // namespace folian::devices
