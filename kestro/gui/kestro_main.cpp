// kestro: the front end's windows.
#include <QApplication>

#include "common/process.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/qt_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pmsi::qt::install_qt_translations(app);
  kestro::gui::LaunchWindow window(pmsi::executable_dir(argv[0]));
  window.show();
  return app.exec();
}
