#include "qt_common/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace pmsi::qt {

bool FileDialog::scripted_ = false;
std::deque<std::string> FileDialog::names_;
std::vector<FileChoice> FileDialog::log_;

std::string FileDialog::qtFilter(const std::string& entry) {
  // On Windows "*.*" matches every name; here it would hide names without a
  // dot. A trailing "(*)" does the matching and is hidden from the list.
  if (entry.size() >= 5 && entry.compare(entry.size() - 5, 5, "(*.*)") == 0) return entry + " (*)";
  return entry;
}

namespace {

// The scripted answer: the next name given, or none (Cancel).
std::string next_name(std::deque<std::string>& names) {
  if (names.empty()) return {};
  std::string name = names.front();
  names.pop_front();
  return name;
}

// The chosen path in the system's own form, or none (Cancel).
std::string chosen(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return QFile::encodeName(QDir::toNativeSeparators(files.front())).toStdString();
}

}  // namespace

// A file to open (an existing one) or to save, as the choice describes it.
std::string FileDialog::file(QWidget* parent, const FileChoice& d, bool saving) {
  log_.push_back(d);
  if (scripted_) return next_name(names_);
  QFileDialog dialog(parent, QString::fromStdString(d.title),
                     QFile::decodeName(QByteArray::fromStdString(d.start_dir)));
  dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QString::fromStdString(qtFilter(d.filter)));
  // ".*" asks for no extension of its own.
  if (!d.default_ext.empty() && d.default_ext != ".*" && d.default_ext[0] == '.')
    dialog.setDefaultSuffix(QString::fromStdString(d.default_ext.substr(1)));
  // A wildcard initial name only narrows the listing, which the filter does.
  if (d.initial_name.find_first_of("*?") == std::string::npos && !d.initial_name.empty())
    dialog.selectFile(QString::fromStdString(d.initial_name));
  dialog.setLabelText(QFileDialog::LookIn,
                      saving ? QStringLiteral("Enregistrer dans :") : QStringLiteral("Rechercher dans :"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type de fichiers :"));
  dialog.setLabelText(QFileDialog::Accept, saving ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
  return chosen(dialog);
}

std::string FileDialog::open(QWidget* parent, const FileChoice& d) { return file(parent, d, false); }

std::string FileDialog::save(QWidget* parent, const FileChoice& d) { return file(parent, d, true); }

std::string FileDialog::folder(QWidget* parent, const std::string& title, const std::string& start_dir) {
  log_.push_back({title, "", "", start_dir, ""});
  if (scripted_) return next_name(names_);
  QFileDialog dialog(parent, QString::fromStdString(title),
                     QFile::decodeName(QByteArray::fromStdString(start_dir)));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans :"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dossier :"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choisir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
  return chosen(dialog);
}

void FileDialog::setScripted(bool on) {
  scripted_ = on;
  names_.clear();
}
void FileDialog::setNextFileName(const std::string& name) { names_.push_back(name); }
const std::vector<FileChoice>& FileDialog::log() { return log_; }
void FileDialog::clearLog() { log_.clear(); }

}  // namespace pmsi::qt
