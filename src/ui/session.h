#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "data/table.h"
#include "video/bios.h"
#include "video/console.h"

namespace folian::ui {

// How the outside programs are run: the manual viewer (F2), the command shell (F5) and the
// printer command that takes the printed listings.
struct Settings {
  std::vector<std::string> manualCommand;
  std::vector<std::string> shellCommand;
  // Reads a whole listing on its standard input. Empty: listings go into the file FOLIAN.PRN in
  // the catalog folder.
  std::vector<std::string> printerCommand;
};

// What every screen routine works with: the console, the video service, the one open table and
// the variables the screens share.
struct Session {
  video::Console& console;
  video::VideoService& video;
  data::Table& table;
  Settings settings;
  catalog::SharedVariables vars;
};

// Thrown to end the program from anywhere in the screen tree, so that everything unwinds: files
// close and the terminal is restored. The entry point catches it.
struct ProgramEnd {};

}  // namespace folian::ui
