#pragma once
// A directory list: the folders from the root down to the current one, then
// the current folder's subfolders; activating an entry opens it.
#include <QListWidget>

namespace pmsi::setup {

class DirectoryList : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(QWidget* parent = nullptr);
  QString directory() const { return directory_; }
  void setDirectory(const QString& path);

 signals:
  void directoryChanged(const QString& path);

 private:
  QString directory_;
};

}  // namespace pmsi::setup
