#pragma once
// The updater's whole behaviour, without any window: start, choice of the
// product folder, installation, quitting.
#include <optional>
#include <string>
#include <vector>

#include "updater/archive.h"
#include "updater/person.h"
#include "updater/settings.h"
#include "updater/starter.h"
#include "updater/update_set.h"

namespace pmsi::updater {

struct InstallerConfig {
  std::string update_dir;  // the folder of the update set (the updater's own)
  std::string tool_dir;    // where rundll lies
};

enum class Outcome {
  installed,     // every file in place and every library registered
  unregistered,  // every file in place, but some library did not register
  refused,       // an archive or the library list was refused: nothing changed
  failed,        // the files could not all be put in place: nothing changed
};

class Installer {
 public:
  Installer(InstallerConfig config, InstallPerson& person, Starter& starter);

  // At creation: false (after the box) when another instance runs; else
  // reads setup.ini and takes back an update stopped in repInst (said as a
  // problem).
  bool start(bool another_instance);
  const Settings& settings() const { return settings_; }
  // repInst when it holds the product's program.
  std::optional<std::string> proposed_folder() const;

  // OK pressed on a folder: an update stopped there is taken back first
  // (said as a problem); then true when it holds the product's program, else
  // the wrong-folder box. True too when the stopped update cannot be taken
  // back: the installation then ends at once as a failure.
  bool accept_folder(const std::string& folder);
  // The installation into an accepted folder: the files of maj.cmp and
  // dll.cmp all in place or none, then the registrations, then the final
  // message (msgFin only when the files are in place). A fault of the
  // program itself ends it as a failure, said as a problem.
  Outcome install(const std::string& folder);

  // "Annuler": true when the person confirms.
  bool confirm_quit();
  // A drive that cannot be read.
  void drive_problem(const std::string& drive);

 private:
  Outcome install_now(const std::string& folder);
  bool holds_product(const std::string& folder) const;
  // recover_interrupted() with its outcome said; false when it failed.
  bool recover(const std::string& dir);
  Outcome put_files_in_place(const UpdateSet& set, const std::string& product,
                             std::vector<std::string>& libraries);
  Outcome report(const std::string& archive, const ExtractResult& result);
  Outcome failed(const std::string& name, const std::string& reason);
  Outcome register_libraries(const std::vector<std::string>& libraries, const std::string& library_dir);

  InstallerConfig config_;
  InstallPerson& person_;
  Starter& starter_;
  Settings settings_;
  bool recovery_failed_ = false;  // in the folder last accepted
};

}  // namespace pmsi::updater
