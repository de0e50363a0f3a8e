#include "instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pmsi::setup {
namespace {

const QString kLockName = QStringLiteral("pmsi-Setup.lock");

#ifndef _WIN32
// A real folder (no link) of the user's own that no one else may write to:
// nobody else can plant a lock file there.
bool private_folder(const QString& dir) {
  struct stat st;
  return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The user's runtime folder; without one (a bare SSH or cron session) a
// folder of the user's own in the temporary folder, made 0700. When another
// user holds that name, the next name is tried: every Setup of this user
// takes the same one. Asking Qt for its fallback would print a warning on the
// terminal of the silent mode.
QString lock_path() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && private_folder(runtime)) return QDir(runtime).filePath(kLockName);
  const QString base = QDir(QDir::tempPath()).filePath(QStringLiteral("pmsi-Setup-%1").arg(::geteuid()));
  for (int n = 0; n < 10; ++n) {
    const QString dir = n == 0 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    if (private_folder(dir)) return QDir(dir).filePath(kLockName);
  }
  return {};
}

// A lock file that is not a file of the user's own was not left by one of
// the user's Setups: it goes.
void drop_foreign_lock(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  if (::lstat(name.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
    ::unlink(name.constData());
}
#else
// The temporary folder is the user's own here.
QString lock_path() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) return QDir(dir).filePath(kLockName);
  QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("pmsi-Setup-%1.lock").arg(user));
}

void drop_foreign_lock(const QString&) {}
#endif

}  // namespace

InstanceLock::InstanceLock() {
  const QString path = lock_path();
  // Without a folder of the user's own there is no lock to take, and no
  // reason to stop the update.
  if (path.isEmpty()) return;
  drop_foreign_lock(path);
  lock_ = std::make_unique<QLockFile>(path);
  lock_->setStaleLockTime(0);
  acquired_ = lock_->tryLock(0);
  // Only a lock held by someone else means another instance; a folder where
  // no lock can be made does not stop the update.
  if (!acquired_ && lock_->error() != QLockFile::LockFailedError) acquired_ = true;
}

}  // namespace pmsi::setup
