#pragma once

#include <string>
#include <vector>

#include "data/catalog.h"
#include "data/table.h"
#include "video/bios.h"
#include "video/console.h"

namespace folian::ui {

// How the outside programs are run: the manual viewer (F2) and the command shell (F5).
struct Settings {
  std::vector<std::string> manualCommand;
  std::vector<std::string> shellCommand;
};

// What every screen routine works with: the console, the video service, the one open table and
// the variables the screens share.
struct Session {
  video::Console& console;
  video::VideoService& video;
  data::Table& table;
  Settings settings;
  data::SharedVariables vars;
};

// Thrown to end the program from anywhere in the screen tree, so that everything unwinds: files
// close and the terminal is restored. The entry point catches it.
struct ProgramEnd {};

}  // namespace folian::ui
