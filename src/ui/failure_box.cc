/*
 * Puts failures into words and shows them in a red box over the current screen. The report
 * functions each make up a detail and a hint for failureBox, which saves the screen, has
 * drawNoticeBox lay out the text, and restores the screen after a key. Called directly,
 * drawNoticeBox leaves its box standing.
 */
#include "ui/failure_box.h"

#include <filesystem>
#include <system_error>

#include "catalog/advice.h"

namespace folian::ui {

namespace {

// Splits `text` into lines of at most `width` characters, breaking at blanks where possible.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    // A blank at index `width` still counts, as the line before it just fits: at width 5, "abcde
    // fg" gives "abcde" and "fg". A longer word is cut at `width`.
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

void drawNoticeBox(video::Console& console, std::string_view heading, std::string_view detail,
                   std::string_view hint, std::string_view lastLine) {
  // 75 - 4 - 3 gives 68 characters, columns 6 to 73, with a blank column inside each side of the
  // frame.
  constexpr int kLeft = 4, kRight = 75, kWidth = kRight - kLeft - 3;
  std::vector<std::string> lines = {std::string(heading)};
  for (std::string& line : wrap(detail, kWidth)) lines.push_back(std::move(line));
  for (std::string& line : wrap(hint, kWidth)) lines.push_back(std::move(line));
  lines.emplace_back();
  lines.emplace_back(lastLine);
  // Sixteen lines make a box from row 4 to 21. Of 20 lines, indexes 14 to 17 go, so the blank line
  // and `lastLine` stay.
  if (lines.size() > 16) lines.erase(lines.begin() + 14, lines.end() - 2);

  const int top = 12 - static_cast<int>(lines.size()) / 2;
  const int bottom = top + static_cast<int>(lines.size()) + 1;
  console.setColour("gr+/r");
  for (int row = top; row <= bottom; ++row) {
    console.say(row, kLeft, std::string(kRight - kLeft + 1, ' '));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    console.say(top + 1 + static_cast<int>(i), kLeft + 2, lines[i]);
  }
  console.frame(top, kLeft, bottom, kRight, video::FrameStyle::kDouble);
  console.setColour("gr+/n");
}

void failureBox(video::Console& console, video::VideoService& video, std::string_view heading,
                std::string_view detail, std::string_view hint) {
  console.beep();
  // The console holds one saved screen, so this replaces any the caller had saved. The colour is
  // not restored: it stays "gr+/n".
  console.saveScreen();
  drawNoticeBox(console, heading, detail, hint, "Press Any Key To Continue");
  console.waitKey();
  video.clearWindow(0, 0, 24, 79);
  console.restoreScreen();
}

void reportDataError(video::Console& console, video::VideoService& video, std::string_view heading,
                     const data::DataError& error) {
  // The catalog's folder as the user would type it, wherever their shell is.
  std::error_code ignored;
  const std::filesystem::path where =
      error.file().has_parent_path()
          ? std::filesystem::absolute(error.file().parent_path(), ignored)
          : std::filesystem::current_path(ignored);
  std::string folder = where.empty() ? "." : where.lexically_normal().string();
  // For "./X.DBF" in /srv/cat the normal form is "/srv/cat/", which loses its slash here; the root
  // "/" keeps it.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string hint = catalog::adviceFor(error.remedy(), folder, error.file());
  failureBox(console, video, heading, error.what(), hint);
}

void reportNoCatalog(video::Console& console, video::VideoService& video, std::string_view heading,
                     const catalog::CatalogFolder& folder) {
  failureBox(console, video, heading,
             "The folder " + folder.path.string() + " holds no catalog. FOLIAN works there since " +
                 catalog::reasonFor(folder.rule) + ".",
             catalog::adviceFor(data::DataError::Remedy::kCreateCatalog, folder.path));
}

void reportCommandFailure(video::Console& console, video::VideoService& video,
                          const std::vector<std::string>& argv) {
  std::string command;
  // Joined for display only: words that hold blanks are not quoted.
  for (const std::string& word : argv) command += (command.empty() ? "" : " ") + word;
  failureBox(console, video, "This program could not be started:", command,
             "Check the setting FOLIAN_MANUAL (manual viewer) or SHELL (command shell).");
}

}  // namespace folian::ui
