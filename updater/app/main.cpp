// Setup: installs the update set that lies beside it into the product folder
// chosen in its window, or given after --silencieux.
#include <QApplication>
#include <cstdio>

#include "common/command_line.h"
#include "common/process.h"
#include "instance_lock.h"
#include "setup_windows.h"
#include "silent.h"
#include "updater/platform.h"
#include "updater/texts.h"

int main(int argc, char** argv) {
  // Answered before anything else: no display, no lock, nothing installed.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "Setup", pmsi::setup::kHelp)) return *done;
  // Absolute: the programs started from here run in another working folder.
  const std::string own_dir = pmsi::executable_dir(argc > 0 ? argv[0] : "");
  const pmsi::updater::InstallerConfig config{own_dir, own_dir};
  pmsi::updater::SystemStarter starter;

  const pmsi::OptionWord first = pmsi::option_word(argc > 1 ? argv[1] : "");
  if (first.name == pmsi::setup::kSilentFlag) {
    // No display needed: nothing of the GUI is initialised. The folder may
    // come joined to the flag: --silencieux=DOSSIER.
    std::vector<std::string> words;
    if (first.value) words.emplace_back(*first.value);
    words.insert(words.end(), argv + 2, argv + argc);
    std::unique_ptr<pmsi::setup::InstanceLock> lock;
    auto another_instance = [&] {
      lock = std::make_unique<pmsi::setup::InstanceLock>();
      return !lock->acquired();
    };
    return pmsi::setup::run_silent(words, config, starter, another_instance, stdout, stderr);
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(pmsi::updater::texts::kApplicationTitle));
  pmsi::setup::InstanceLock lock;
  pmsi::setup::SetupWindows windows(config, starter, !lock.acquired());
  if (!windows.started()) return 1;
  QObject::connect(&windows, &pmsi::setup::SetupWindows::finished, &app, &QApplication::quit);
  windows.show();
  return app.exec();
}
