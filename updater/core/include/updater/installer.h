#pragma once
// The updater's whole behaviour, without any window: start, choice of the
// product folder, installation, quitting.
#include <optional>
#include <string>

#include "updater/archive.h"
#include "updater/person.h"
#include "updater/settings.h"
#include "updater/starter.h"

namespace pmsi::updater {

struct InstallerConfig {
  std::string update_dir;  // the folder of the update set (the updater's own)
  std::string tool_dir;    // where rundll lies
};

enum class Outcome {
  installed,  // everything extracted and every registration started
  refused,    // an archive was refused
  failed,     // something could not be extracted or started
};

class Installer {
 public:
  Installer(InstallerConfig config, Person& person, Starter& starter);

  // At creation: false (after the box) when another instance runs; else
  // reads setup.ini.
  bool start(bool another_instance);
  const Settings& settings() const { return settings_; }
  // repInst when it holds the product's program.
  std::optional<std::string> proposed_folder() const;

  // OK pressed on a folder: true when it holds the product's program, else
  // the wrong-folder box.
  bool accept_folder(const std::string& folder);
  // The installation into an accepted folder, up to the final message.
  Outcome install(const std::string& folder);

  // "Annuler": true when the person confirms.
  bool confirm_quit();
  // A drive that cannot be read.
  void drive_problem(const std::string& drive);

 private:
  bool holds_product(const std::string& folder) const;
  void report_failures(const ExtractResult& result, Outcome& outcome);
  void register_libraries(const std::string& list, const std::string& libraries, Outcome& outcome);

  InstallerConfig config_;
  Person& person_;
  Starter& starter_;
  Settings settings_;
};

}  // namespace pmsi::updater
