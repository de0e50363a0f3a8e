// kestro: the front end's windows.
#include <QApplication>

#include "frontend/platform.h"
#include "gui/traitement_window.h"
#include "qt_common/qt_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Installed before any window is built.
  pmsi::qt::install_qt_translations(app);
  // The program directory is derived from argv[0].
  kestro::gui::LaunchWindow window(kestro::running_program_dir(argv[0]));
  window.show();
  // exec runs until the application quits; its value is the exit status.
  return app.exec();
}
