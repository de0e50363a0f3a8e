#pragma once
// How a program opens the files it writes on POSIX, where a folder may be
// shared with other users (a team's working folder): whoever else may write
// in the folder must not be able to redirect these writes elsewhere.
//
// - A file written whole is created under a temporary name with
//   O_CREAT|O_EXCL|O_NOFOLLOW in its folder and renamed over the name: a
//   symbolic link, or a file of another user, planted under the name is
//   replaced, never written through. The rename comes at once, so the file is
//   there under its name from the open on, as with fopen's "w".
// - A file appended to or updated in place is opened with O_NOFOLLOW and kept
//   only when it is a plain file of this user with no other name (hard link);
//   a missing file appended to is created as above.
// - The folder is opened once and every step goes through that descriptor. A
//   symbolic link as the folder is followed only when it belongs to this user
//   or to root (a folder swapped for another user's link mid-run is refused),
//   and the folder must still be the one the path names once it is open.
// - A new file may be read and written by the classes of users the folder
//   lets in (its x bits), less the mask; never by others in a folder of a
//   group (setgid), whose files are the group's alone.
// Every failure sets errno and gives its French reason.
#include <string>

#include "common/result.h"

namespace pmsi::detail {

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The folder of `path` (already resolved), held open, and the file's name in it.
struct FolderOf {
  Fd folder;
  std::string name;
};
Result<FolderOf> open_folder_of(const std::string& path);

// A new, empty file under `path`, replacing whatever had the name: the
// descriptor, open for writing.
Result<int> create_replacing(const std::string& path);

// An existing file of this user under `path`, opened with `flags` (O_WRONLY|
// O_APPEND or O_RDWR); with `create`, a missing one is created as above.
Result<int> open_own(const std::string& path, int flags, bool create);

}  // namespace pmsi::detail
