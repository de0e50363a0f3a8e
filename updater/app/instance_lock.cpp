#include "instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pmsi::setup {
namespace {

QString lock_path() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return QDir(dir).filePath(QStringLiteral("pmsi-Setup.lock"));
}

}  // namespace

InstanceLock::InstanceLock() : lock_(lock_path()) {
  lock_.setStaleLockTime(0);
  acquired_ = lock_.tryLock(0);
  // Only a lock held by someone else means another instance; a folder where
  // no lock can be made does not stop the update.
  if (!acquired_ && lock_.error() != QLockFile::LockFailedError) acquired_ = true;
}

}  // namespace pmsi::setup
