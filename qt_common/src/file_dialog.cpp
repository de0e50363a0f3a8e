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

std::string FileDialog::open(QWidget* parent, const FileChoice& d) {
  log_.push_back(d);
  if (scripted_) {
    if (names_.empty()) return {};
    std::string name = names_.front();
    names_.pop_front();
    return name;
  }

  QFileDialog dialog(parent, QString::fromStdString(d.title),
                     QFile::decodeName(QByteArray::fromStdString(d.start_dir)));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QString::fromStdString(qtFilter(d.filter)));
  // ".*" asks for no extension of its own.
  if (!d.default_ext.empty() && d.default_ext != ".*" && d.default_ext[0] == '.')
    dialog.setDefaultSuffix(QString::fromStdString(d.default_ext.substr(1)));
  // A wildcard initial name only narrows the listing, which the filter does.
  if (d.initial_name.find_first_of("*?") == std::string::npos && !d.initial_name.empty())
    dialog.selectFile(QString::fromStdString(d.initial_name));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans :"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type de fichiers :"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Ouvrir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return QFile::encodeName(QDir::toNativeSeparators(files.front())).toStdString();
}

std::string FileDialog::folder(QWidget* parent, const std::string& title, const std::string& start_dir) {
  log_.push_back({title, "", "", start_dir, ""});
  if (scripted_) {
    if (names_.empty()) return {};
    std::string name = names_.front();
    names_.pop_front();
    return name;
  }
  QFileDialog dialog(parent, QString::fromStdString(title),
                     QFile::decodeName(QByteArray::fromStdString(start_dir)));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Rechercher dans :"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dossier :"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choisir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty()) return {};
  return QFile::encodeName(QDir::toNativeSeparators(folders.front())).toStdString();
}

std::string FileDialog::save(QWidget* parent, const FileChoice& d) {
  log_.push_back(d);
  if (scripted_) {
    if (names_.empty()) return {};
    std::string name = names_.front();
    names_.pop_front();
    return name;
  }
  QFileDialog dialog(parent, QString::fromStdString(d.title),
                     QFile::decodeName(QByteArray::fromStdString(d.start_dir)));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QString::fromStdString(qtFilter(d.filter)));
  if (!d.default_ext.empty() && d.default_ext != ".*" && d.default_ext[0] == '.')
    dialog.setDefaultSuffix(QString::fromStdString(d.default_ext.substr(1)));
  if (!d.initial_name.empty()) dialog.selectFile(QString::fromStdString(d.initial_name));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Enregistrer dans :"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type de fichiers :"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Enregistrer"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return QFile::encodeName(QDir::toNativeSeparators(files.front())).toStdString();
}

void FileDialog::setScripted(bool on) {
  scripted_ = on;
  names_.clear();
}
void FileDialog::setNextFileName(const std::string& name) { names_.push_back(name); }
const std::vector<FileChoice>& FileDialog::log() { return log_; }
void FileDialog::clearLog() { log_.clear(); }

}  // namespace pmsi::qt
