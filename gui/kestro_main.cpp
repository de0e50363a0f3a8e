// kestro: the front end's windows.
#include <QApplication>

#include "common/process.h"
#include "gui/qt_translations.h"
#include "gui/traitement_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestro::gui::install_qt_translations(app);
  kestro::gui::TraitementWindow window(pmsi::executable_dir(argv[0]));
  window.show();
  return app.exec();
}
