/*
 * POSIX helpers for files that hold secrets: an owning descriptor, exclusive owner-only creation,
 * complete writes, atomic replacement, bounded reads into wiped memory, free-space lookup and
 * locked work folders. replace_file chains create_new_file, write_all, fsync, close and rename,
 * then syncs the folder so the new name lasts. WorkFolder holds an exclusive flock on its
 * directory for its whole life. remove_left_over_work_folders tries the same lock without
 * blocking, so across processes it removes only folders no running opening still holds.
 */
#include "private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "common/paths.h"
#include "tutelle/texts.h"

namespace fs = std::filesystem;

namespace tutelle::detail {
namespace {

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string s;
  // Twelve characters, each drawn from 36 letters and digits, give the temporary name its random
  // tail.
  for (int i = 0; i < 12; ++i) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

std::string folder_of(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  // A bare name such as "key.pem" has no parent, so its folder is ".".
  return parent.empty() ? "." : parent.string();
}

// The rename itself lasts only once the folder's entry is on the disk.
void sync_folder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) (void)::fsync(dir.get());
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far is closed before the other one is taken over, so it cannot leak.
    reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool Fd::reset() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  // fd_ becomes -1 even when close fails, so the destructor never closes the same number twice.
  fd_ = -1;
  return ok;
}

pmsi::Result<Fd> create_new_file(const std::string& path, bool secret) {
  // O_EXCL with O_NOFOLLOW makes open fail on any existing name, a symbolic link included, so an
  // existing file is never reused.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, secret ? 0600 : 0666));
  if (!fd) return pmsi::Error{texts::kCannotCreate + path};
  // The umask may have taken the owner's write bit: the mode is set on the
  // open descriptor, never again by name.
  if (secret && ::fchmod(fd.get(), 0600) != 0) {
    // The descriptor is closed before the half-made file is removed, and the caller gets an error
    // instead of a file with a wider mode.
    fd.reset();
    ::unlink(path.c_str());
    return pmsi::Error{texts::kCannotRestrict + path};
  }
  return fd;
}

bool write_all(int fd, const void* data, std::size_t size) {
  auto p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as a failure, since looping on it would never end.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

pmsi::Status replace_file(const std::string& path, std::string_view bytes, bool secret) {
  const std::string target = pmsi::resolve(path);
  if (pmsi::is_symbolic_link(target)) return pmsi::Error{texts::kTheFile + path + texts::kIsSymbolicLink};
  std::string tmp;
  pmsi::Result<Fd> fd = pmsi::Error{""};
  // A name taken by someone else is never opened: another one is drawn.
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = target + ".tmp" + random_suffix();
    fd = create_new_file(tmp, secret);
    // The loop stops at the first success or at any error other than EEXIST; after 8 names that
    // were all taken, the last error is returned.
    if (fd || errno != EEXIST) break;
  }
  if (!fd) return pmsi::Error{fd.error()};
  // fsync runs before the rename so the data reaches the disk before the name points at it.
  const bool ok = write_all(fd->get(), bytes.data(), bytes.size()) && ::fsync(fd->get()) == 0;
  // close is checked as well, because it can report a write that failed late; the temporary file
  // is removed on any failure.
  if (!fd->reset() || !ok) {
    ::unlink(tmp.c_str());
    return pmsi::Error{texts::kCannotWrite + path};
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return pmsi::Error{texts::kCannotWrite + path};
  }
  // The folder is synced only after the rename has succeeded.
  sync_folder(folder_of(target));
  return {};
}

std::optional<ebcrypt::SecretText> read_secret_file(const std::string& path, std::size_t max_size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // Read straight into memory that is wiped: no stream buffer keeps a copy,
  // and the string is never reallocated (a reallocation leaves the old bytes).
  ebcrypt::SecretText text(std::string(max_size + 1, '\0'));
  std::size_t got = 0;
  // The buffer holds max_size + 1 bytes so that an oversized file shows itself: with max_size 4, a
  // 5-byte file fills got to 5 and is refused.
  while (got <= max_size) {
    ssize_t n = ::read(fd.get(), text.str().data() + got, max_size + 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // An empty file is refused too, as is one larger than max_size.
  if (got == 0 || got > max_size) return std::nullopt;
  text.str().resize(got);
  return text;
}

std::optional<std::uint64_t> free_space(const std::string& folder) {
  // A folder not made yet will be made on its nearest existing parent's.
  for (fs::path p = fs::absolute(folder);; p = p.parent_path()) {
    struct statvfs vfs {};
    if (::statvfs(p.c_str(), &vfs) == 0) return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // Only a missing folder sends the walk on to its parent; it stops at the root, where p equals
    // its own parent, or at any other error.
    if (errno != ENOENT || p == p.parent_path()) return std::nullopt;
  }
}

pmsi::Result<WorkFolder> WorkFolder::create(const std::string& target) {
  std::string pattern = target + ".tutelleXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
  if (!::mkdtemp(name.data())) return pmsi::Error{texts::kCannotCreate + pattern};
  WorkFolder folder;
  folder.path_ = name.data();
  folder.lock_ = Fd(::open(folder.path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A lock that cannot be taken is an error; the folder made by mkdtemp is then left on the disk
  // for a later run to remove.
  if (!folder.lock_ || ::flock(folder.lock_.get(), LOCK_EX | LOCK_NB) != 0)
    return pmsi::Error{texts::kCannotCreate + folder.path_};
  return folder;
}

WorkFolder::WorkFolder(WorkFolder&& o) noexcept
    : path_(std::move(o.path_)), lock_(std::move(o.lock_)), kept_(o.kept_) {
  o.path_.clear();
  // The moved-from object is marked kept with an empty path, so its destructor removes nothing.
  o.kept_ = true;
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  // A folder that was never renamed into place is removed with everything in it.
  if (!kept_ && !path_.empty()) fs::remove_all(path_, ec);
}

pmsi::Status WorkFolder::rename_to(const std::string& target) {
  if (auto st = pmsi::replace_file(path_, target); !st) return st;
  // Marked kept and unlocked only after the rename succeeds; on failure the destructor still
  // removes the folder.
  kept_ = true;
  lock_.reset();
  return {};
}

bool is_work_folder_name(std::string_view name, std::string_view target_name) {
  static constexpr std::string_view kMark = ".tutelle";
  if (name.size() <= target_name.size() + kMark.size() || name.substr(0, target_name.size()) != target_name ||
      name.substr(target_name.size(), kMark.size()) != kMark)
    return false;
  std::string_view rest = name.substr(target_name.size() + kMark.size());
  // The tail after ".tutelle" holds 1 to 6 ASCII letters or digits: "DOSSIER.tutelleAb12Cd"
  // matches "DOSSIER", while "DOSSIER.tutelle" is refused by the size check.
  if (rest.size() > 6) return false;
  for (char c : rest)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void remove_left_over_work_folders(const std::string& target) {
  const fs::path t(target);
  const std::string parent = folder_of(target), target_name = t.filename().string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (!is_work_folder_name(name, target_name)) continue;
    // The entry is opened without following links, and the checks below use this descriptor, never
    // the name again.
    Fd dir(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // Only real folders owned by the effective user are removed.
    if (!dir || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A run still going on holds its folder locked.
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code rm;
    // The lock taken above is still held through dir while the folder is removed.
    fs::remove_all(entry.path(), rm);
  }
}

}  // namespace tutelle::detail
