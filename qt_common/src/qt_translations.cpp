/*
 * Creates a translator owned by app, loads Qt's French base catalogue from Qt's translations path
 * and installs it. If loading or installing fails, the translator is deleted and the result is
 * nullptr.
 */
#include "qt_common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pmsi::qt {

QTranslator* install_qt_translations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace pmsi::qt
