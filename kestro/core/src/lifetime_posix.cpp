// POSIX side of a launch's lifetime: the working folder's lock, shared with
// the programs started under it, and kestro-cli's end on an interruption.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "kestro/platform.h"
#include "posix_children.h"

namespace kestro {

namespace {

// The folder of the lock held, for the interruption handler: its descriptor
// and the lock file's name in it. Both are set while the lock is held.
std::atomic<int> locked_folder_fd{-1};
char lock_file_name[256];

}  // namespace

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
      const std::size_t cut = file.find_last_of('/');
      const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : file.substr(0, cut);
      const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
      int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd < 0) {
        int e = errno;
        ::unlink(file.c_str());
        ::close(fd);
        return pmsi::Error::system(e);
      }
      std::snprintf(lock_file_name, sizeof lock_file_name, "%s", name.c_str());
      locked_folder_fd = dir_fd;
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
  int dir_fd = locked_folder_fd.exchange(-1);
  if (dir_fd >= 0) ::close(dir_fd);
  // Removed while still locked: whoever opens the name next gets a new file.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

namespace {

// The interruption handler's settings.
const char* interrupt_message = nullptr;
bool (*interrupt_removable)(const char*) = nullptr;
pid_t handling_thread = 0;
bool message_clears_line = false;
struct sigaction previous[3];
bool installed[3];

pid_t this_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void sleep_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Asks the program to end, and kills it when it has not after 5 s.
void stop_program() {
  const pid_t pid = detail::running_program;
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int waited = 0; waited < 5000; waited += 10) {
    int status;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      detail::running_program = 0;
      return;
    }
    sleep_ms(10);
  }
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  detail::running_program = 0;
}

// Removes the working files of the folder locked, listing it with the system
// call itself (readdir may allocate).
void remove_temporaries() {
  const int dir = locked_folder_fd;
  if (dir < 0 || !interrupt_removable) return;
  alignas(8) char buf[8192];
  // The listing is read again after each removal pass: removing entries while
  // reading the same listing could skip some.
  for (int pass = 0; pass < 64; ++pass) {
    if (::lseek(dir, 0, SEEK_SET) < 0) return;
    bool removed = false;
    for (;;) {
      long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        struct Entry {
          std::uint64_t ino;
          std::int64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const Entry* e = reinterpret_cast<const Entry*>(buf + off);
        if (interrupt_removable(e->name) && ::unlinkat(dir, e->name, 0) == 0) removed = true;
        off += e->reclen;
      }
    }
    if (!removed) break;
  }
  ::unlinkat(dir, lock_file_name, 0);
}

void write_all(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void on_interruption(int sig) {
  // Everything happens on the thread that waits for the programs and runs
  // the sort jobs, so that no job goes on writing while its files are
  // removed.
  if (this_thread() != handling_thread) {
    ::syscall(SYS_tgkill, ::getpid(), handling_thread, sig);
    return;
  }
  stop_program();
  remove_temporaries();
  if (message_clears_line) write_all(STDERR_FILENO, "\r\033[K", 4);
  write_all(STDERR_FILENO, interrupt_message, std::strlen(interrupt_message));
  write_all(STDERR_FILENO, "\n", 1);
  ::_exit(128 + sig);
}

}  // namespace

InterruptHandling::InterruptHandling(const char* message, bool (*removable)(const char* name)) {
  interrupt_message = message;
  interrupt_removable = removable;
  handling_thread = this_thread();
  message_clears_line = ::isatty(STDERR_FILENO) != 0;
  struct sigaction sa {};
  sa.sa_handler = on_interruption;
  sigemptyset(&sa.sa_mask);
  // One interruption at a time: a second one while the first is handled
  // waits, and the process has ended by then.
  for (int s : detail::kInterruptions) sigaddset(&sa.sa_mask, s);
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
  for (int i = 0; i < 3; ++i)
    if (installed[i]) ::sigaction(detail::kInterruptions[i], &previous[i], nullptr);
}

}  // namespace kestro
#endif
