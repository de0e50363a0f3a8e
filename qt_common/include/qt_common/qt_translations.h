#pragma once
// Qt's own texts (the file dialogs' places, columns, file types and buttons)
// in French, the language of every other text of the program.
class QCoreApplication;
class QTranslator;

namespace pmsi::qt {

// Loads Qt's French translations from where Qt keeps them and installs them
// in app. Gives the translator, owned by app, or nullptr when the
// translations are not installed: Qt then speaks English and the program
// works all the same.
QTranslator* install_qt_translations(QCoreApplication& app);

}  // namespace pmsi::qt
