#pragma once
// Every open-file and folder dialog of the windows goes through here, so that tests can
// choose the file in advance instead of a person.
#include <deque>
#include <string>
#include <vector>

#include "common/person.h"

class QWidget;

namespace pmsi::qt {

class FileDialog {
 public:
  // Shows the dialog modally (on the GUI thread): the chosen full path, or ""
  // when cancelled.
  static std::string open(QWidget* parent, const FileChoice& d);
  // A folder chooser with the given title, starting in start_dir: the
  // chosen folder, or "" when cancelled. Scripted and logged like open().
  static std::string folder(QWidget* parent, const std::string& title, const std::string& start_dir);
  // A save-as dialog set up like open() (initial_name is the name offered),
  // which asks before replacing an existing file: the chosen full path, or
  // "" when cancelled. Scripted and logged like open().
  static std::string save(QWidget* parent, const FileChoice& d);

  // Scripted mode, for tests: no dialog is shown; each dialog takes the next
  // queued name ("" = cancel), or is cancelled when none is queued.
  static void setScripted(bool on);
  static void setNextFileName(const std::string& name);
  static const std::vector<FileChoice>& log();
  static void clearLog();

  // The Qt name filter for a file-type entry: "(*.*)" lists every file, as
  // it does on Windows, while the entry still reads as given.
  static std::string qtFilter(const std::string& entry);

 private:
  static std::string file(QWidget* parent, const FileChoice& d, bool saving);
  static bool scripted_;
  static std::deque<std::string> names_;
  static std::vector<FileChoice> log_;
};

}  // namespace pmsi::qt
