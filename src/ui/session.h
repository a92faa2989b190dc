#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_folder.h"
#include "data/table.h"
#include "devices/printer_job.h"
#include "video/bios.h"
#include "video/console.h"

namespace folian::ui {

// Where the catalog is, and how the outside programs are run: the manual viewer (F2), the
// command shell (F5) and the printer command that takes the printed listings.
struct Settings {
  std::vector<std::string> manualCommand;
  std::vector<std::string> shellCommand;
  // Reads a whole listing on its standard input. Empty: listings go into the file FOLIAN.PRN in
  // the catalog folder.
  std::vector<std::string> printerCommand;
  // What the printer command reads: the printer's own bytes, or the pages as text.
  devices::PrintFormat printerFormat = devices::PrintFormat::kEscp;
  // The catalog folder and the rule that chose it.
  catalog::CatalogFolder catalogFolder;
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
