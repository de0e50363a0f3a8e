// kestro: the front end's windows.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/command_line.h"
#include "common/process.h"
#include "kestro/gui/display.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/qt_translations.h"

namespace {

constexpr char kHelp[] =
    "Usage : kestro\n"
    "Ouvre la fenêtre de lancement : le fichier de RHS et sa période, les fichiers\n"
    "du chaînage, le lancement du tri, du groupage et du chaînage, la consultation\n"
    "des comptes rendus et l'export pour la tutelle. Le programme ne prend aucun\n"
    "argument ; il lui faut un affichage graphique. Pour un traitement sans\n"
    "fenêtre : kestro-cli.\n"
    "\n"
    "Options :\n"
    "      --help       affiche cette aide et quitte\n"
    "      --version    affiche la version et quitte\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts: no display is needed for them.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "kestro", kHelp)) return *done;
  if (auto missing = kestro::gui::missing_display([](const char* name) { return std::getenv(name); })) {
    std::fputs(missing->c_str(), stderr);
    return kestro::gui::kNoDisplayExit;
  }
  auto guard = std::make_unique<kestro::gui::DisplayGuard>();
  QApplication app(argc, argv);
  guard.reset();
  pmsi::qt::install_qt_translations(app);
  kestro::gui::LaunchWindow window(pmsi::executable_dir(argv[0]));
  window.show();
  return app.exec();
}
