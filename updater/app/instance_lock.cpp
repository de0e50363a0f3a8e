#include "instance_lock.h"

#include <QDir>
#include <QFileInfo>

namespace pmsi::setup {
namespace {

// The user's runtime folder; without one (a bare SSH or cron session) the
// temporary folder, with the user's name in the file name. Asking Qt for its
// fallback would print a warning on the terminal of the silent mode.
QString lock_path() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) return QDir(dir).filePath(QStringLiteral("pmsi-Setup.lock"));
  QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("pmsi-Setup-%1.lock").arg(user));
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
