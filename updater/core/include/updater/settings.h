#pragma once
// setup.ini beside the updater: section RENOVIX, Windows-1252, keys without
// regard to case. A missing file or key gives the default.
#include <string>
#include <string_view>

#include "updater/texts.h"

namespace pmsi::updater {

struct Settings {
  std::string titrefen = texts::kDefaultCaption;  // caption of the directory window
  std::string rep_inst;                           // folder proposed at start
  std::string nom_exe;                            // the product's program file
  std::string nom_prod;                           // product name for the wrong-folder box
  std::string msg_fin;                            // final message
};

// Values are returned as UTF-8.
Settings parse_settings(std::string_view cp1252_text);
// Reads setup.ini (found without regard to case) from the update folder.
Settings read_settings(std::string_view update_dir);

}  // namespace pmsi::updater
