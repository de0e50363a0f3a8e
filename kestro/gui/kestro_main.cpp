// kestro: the front end's windows.
#include <QApplication>
#include <QIcon>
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
    "  -h, --help       affiche cette aide et quitte\n"
    "  -V, --version    affiche la version et quitte\n";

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
  // The menu entry's icon and name (packaging/), built in: the task bar and
  // the window switcher show the icon the menu shows, and a Wayland desktop
  // pairs the windows with their menu entry as an X one does by their class.
  QIcon icon;
  icon.addFile(QStringLiteral(":/kestro/pmsi-ssr-kestro-48.png"));
  icon.addFile(QStringLiteral(":/kestro/pmsi-ssr-kestro-256.png"));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("pmsi-ssr-kestro"));
  kestro::gui::LaunchWindow window(pmsi::executable_dir(argv[0]));
  // The launch window takes the style's picture as its icon; the menu's
  // replaces it, and the windows it opens inherit it.
  window.setWindowIcon(icon);
  window.show();
  return app.exec();
}
