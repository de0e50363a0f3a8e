// POSIX side of a launch's lifetime: the working folder's lock, shared with
// the programs started under it, and the flag that kestro-cli's interruptions
// set.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/paths.h"
#include "kestro/platform.h"
#include "posix_children.h"

namespace kestro {

pmsi::Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& path) {
  const std::string file = pmsi::resolve(path);
  // A lock file is removed when its lock is released: one opened just before
  // that removal is locked in vain, so the name must still lead to the file
  // that was locked. A few tries cover the other launches that come and go.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Never through a link planted under the name. Read-only: a lock needs
    // no more, and a member of a shared folder may open the lock file another
    // member's launch left. Non-blocking: a FIFO planted there cannot hold it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) return pmsi::Error{"le fichier est un lien symbolique", ELOOP};
    if (fd < 0) return pmsi::Error::system(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return std::unique_ptr<FolderLock>();
      return pmsi::Error::system(e);
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      detail::held_lock_fd = fd;
      return std::unique_ptr<FolderLock>(new FolderLock(file, fd));
    }
    ::close(fd);
  }
  return std::unique_ptr<FolderLock>();
}

FolderLock::~FolderLock() {
  detail::InterruptionsBlocked blocked;
  detail::held_lock_fd = -1;
  // Removed while still locked: whoever opens the name next gets a new file.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

namespace {

// The outermost InterruptHandling's: the dispositions it replaced.
int depth = 0;
struct sigaction previous[3];
bool installed[3];

// Only what is async-signal-safe: the first interruption's signal is kept;
// the thread of the launch or export sees it and stops through its own
// failure path (a handler that did the work itself could meet the
// allocator or a file in the middle of a change).
void on_interruption(int sig) {
  int none = 0;
  detail::interruption_signal.compare_exchange_strong(none, sig);
}

}  // namespace

int interruption() { return detail::interruption_signal.load(); }

InterruptHandling::InterruptHandling() {
  // Nested ones (kestro-cli's main and its command) share the outermost's.
  if (depth++ > 0) return;
  detail::interruption_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_interruption;
  sigemptyset(&sa.sa_mask);
  // The waits that must end on an interruption poll the flag: the calls that
  // a signal would break go on (a terminal's write cut short would be lost).
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    // An interruption ignored by whoever started kestro-cli (nohup, a
    // background job) stays ignored.
    installed[i] = ::sigaction(detail::kInterruptions[i], nullptr, &previous[i]) == 0 &&
                   ((previous[i].sa_flags & SA_SIGINFO) || previous[i].sa_handler != SIG_IGN);
    if (installed[i]) ::sigaction(detail::kInterruptions[i], &sa, nullptr);
  }
}

InterruptHandling::~InterruptHandling() {
  if (--depth > 0) return;
  for (int i = 0; i < 3; ++i)
    if (installed[i]) ::sigaction(detail::kInterruptions[i], &previous[i], nullptr);
  detail::interruption_signal = 0;
}

}  // namespace kestro
#endif
