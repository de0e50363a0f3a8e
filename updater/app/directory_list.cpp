/*
 * Shows a folder as a list widget and moves to any entry that is activated. setDirectory rebuilds
 * every item: one per folder from the root down, each indented two spaces deeper, then the
 * subfolders one level further in. Each item stores its full path as user data, and activation
 * passes that path back to setDirectory.
 */
#include "directory_list.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace pmsi::setup {

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { setDirectory(item->data(Qt::UserRole).toString()); });
}

void DirectoryList::setDirectory(const QString& path) {
  const QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The chain of folders from the root, each one step further in.
  QStringList chain;
  for (QDir d(dir);;) {
    chain.prepend(d.absolutePath());
    if (d.isRoot() || !d.cdUp()) break;
  }
  int depth = 0;
  QListWidgetItem* current = nullptr;
  for (const QString& p : chain) {
    QString name = QDir(p).isRoot() ? QDir::toNativeSeparators(p) : QFileInfo(p).fileName();
    // For "/home/a" the items read "/", "  home" and "    a", and the subfolders follow with six
    // spaces.
    auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, this);
    item->setData(Qt::UserRole, p);
    current = item;
    ++depth;
  }
  const QStringList children =
      QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QString& child : children) {
    auto* item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + child, this);
    item->setData(Qt::UserRole, QDir(dir).filePath(child));
  }
  setCurrentItem(current);
  // directoryChanged fires only when the cleaned absolute path differs from the last one, so
  // redisplaying the same folder stays silent.
  if (dir != directory_) {
    directory_ = dir;
    emit directoryChanged(dir);
  }
}

}  // namespace pmsi::setup
