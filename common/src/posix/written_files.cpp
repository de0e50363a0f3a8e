#include "written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace pmsi::detail {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A refusal of ours, with the code that the callers reading errno see.
Error refused(const char* reason, int code) {
  errno = code;
  return Error{reason, code};
}

Error failed(int code) {
  errno = code;
  return Error::system(code);
}

bool trusted_owner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Read and write for the classes of users that the folder lets in; none for
// others in a group's folder.
mode_t new_file_mode(int folder) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return 0600;
  mode_t mode = 0600;
  if (st.st_mode & S_IXGRP) mode |= 0060;
  if ((st.st_mode & S_IXOTH) && !(st.st_mode & S_ISGID)) mode |= 0006;
  return mode;
}

// A temporary name that no other run picks: the process, a counter and the
// clock; O_EXCL settles the rest.
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long mixed =
      (now * 0x9E3779B97F4A7C15ULL) ^ (static_cast<unsigned long long>(::getpid()) << 20) ^ counter++;
  char name[32];
  std::snprintf(name, sizeof name, ".pmsi-%012llx", mixed & 0xFFFFFFFFFFFFULL);
  return name;
}

}  // namespace

Result<FolderOf> open_folder_of(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  FolderOf f;
  f.name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (f.name.empty() || f.name == "." || f.name == "..") return failed(EISDIR);
  f.folder = Fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (f.folder.get() < 0) return failed(errno);
  struct stat held, named;
  if (::fstat(f.folder.get(), &held) != 0 || ::lstat(dir.c_str(), &named) != 0) return failed(errno);
  if (S_ISLNK(named.st_mode)) {
    // Whoever may replace the folder by a link of theirs would choose where
    // this program writes.
    if (!trusted_owner(named.st_uid)) return refused("le dossier est un lien symbolique d'un autre utilisateur", EPERM);
    if (::stat(dir.c_str(), &named) != 0) return failed(errno);
  }
  // Swapped between the open and the checks: the folder held is not the one
  // checked.
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return refused("le dossier a été remplacé pendant l'ouverture", EAGAIN);
  return f;
}

Result<int> create_replacing(const std::string& path) {
  auto f = open_folder_of(path);
  if (!f) return f.failure();
  const int dir = f->folder.get();
  // A device or a FIFO under the name (/dev/null, a pipe given as the output)
  // is written into, never replaced: a rename would put a plain file in its
  // place. Only one of the user's or the system's own: another user's FIFO
  // would hand them what is written.
  struct stat there;
  if (::fstatat(dir, f->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISCHR(there.st_mode) || S_ISFIFO(there.st_mode))) {
    if (!trusted_owner(there.st_uid)) return refused("le fichier appartient à un autre utilisateur", EPERM);
    // O_NONBLOCK: a FIFO that nobody reads fails at once instead of holding the open.
    Fd node(::openat(dir, f->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (node.get() < 0) return failed(errno);
    if (::fcntl(node.get(), F_SETFL, 0) != 0) return failed(errno);
    return node.release();
  }
  const mode_t mode = new_file_mode(dir);
  std::string temporary;
  Fd fd;
  for (int attempt = 0; fd.get() < 0; ++attempt) {
    temporary = temporary_name();
    fd = Fd(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0 && (errno != EEXIST || attempt == 100)) return failed(errno);
  }
  // rename replaces a link under the name by the file, and never follows it.
  if (::renameat(dir, temporary.c_str(), dir, f->name.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    return failed(e);
  }
  return fd.release();
}

Result<int> open_own(const std::string& path, int flags, bool create) {
  auto f = open_folder_of(path);
  if (!f) return f.failure();
  // O_NONBLOCK: a FIFO under the name must not hold the open.
  Fd fd(::openat(f->folder.get(), f->name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT && create) return create_replacing(path);
    if (errno == ELOOP) return refused("le fichier est un lien symbolique", ELOOP);
    return failed(errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return refused("ce n'est pas un fichier ordinaire", EINVAL);
  // Written in place, another user's file would be this program's doing; and
  // a second name could be anywhere on the disk.
  if (st.st_uid != ::geteuid()) return refused("le fichier appartient à un autre utilisateur", EPERM);
  if (st.st_nlink > 1) return refused("le fichier porte d'autres noms (liens physiques)", EPERM);
  if (::fcntl(fd.get(), F_SETFL, flags & O_APPEND) != 0) return failed(errno);
  return fd.release();
}

}  // namespace pmsi::detail
