#pragma once
// Files that hold the authority's private key or decrypted health data. They
// are created owner-only from their first byte (never widened then narrowed
// by name, which another user can race), through a descriptor, and never
// through a symbolic link. tutelle runs on POSIX systems only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "ebcrypt/cipher.h"

namespace tutelle::detail {

// Owns a descriptor; closes it unless released.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; false when the close reports an error (a late write failure).
  bool reset();

 private:
  int fd_ = -1;
};

// A new file at path, which must not exist (a symbolic link there counts as
// existing). secret: mode 0600 whatever the umask; otherwise 0666 less the umask.
pmsi::Result<Fd> create_new_file(const std::string& path, bool secret);

bool write_all(int fd, const void* data, std::size_t size);

// Writes bytes under a random name beside path, flushes them to the disk and
// renames them over path, so that path holds either its old content or all
// of the new one. A symbolic link at path is refused. path goes through
// pmsi::resolve, as every name the system is given.
pmsi::Status replace_file(const std::string& path, std::string_view bytes, bool secret);

// The whole file when it holds 1 to max_size bytes, kept where it is wiped
// after use; nothing otherwise.
std::optional<ebcrypt::SecretText> read_secret_file(const std::string& path, std::size_t max_size);

// Bytes available to this user on the file system holding folder.
std::optional<std::uint64_t> free_space(const std::string& folder);

// The folder in which an opening works, beside its output folder: made with
// mkdtemp (0700) and locked for as long as it is held, so that a later run
// tells a left-over folder from one still in use. Removed with its content
// when dropped, unless kept.
class WorkFolder {
 public:
  static pmsi::Result<WorkFolder> create(const std::string& target);
  WorkFolder(WorkFolder&& o) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder();
  const std::string& path() const { return path_; }
  // Renames the folder to target; it is no longer removed.
  pmsi::Status rename_to(const std::string& target);

 private:
  WorkFolder() = default;
  std::string path_;
  Fd lock_;
  bool kept_ = false;
};

// "DOSSIER.tutelle" and 1 to 6 letters or digits: the folders of openings
// into target (mkdtemp's names, and the numbered ones of earlier versions).
bool is_work_folder_name(std::string_view name, std::string_view target_name);

// Removes what interrupted openings into target left beside it: folders of
// our pattern, owned by this user, not locked by a run still going on.
// Nothing else is touched, and nothing is followed through a link.
void remove_left_over_work_folders(const std::string& target);

}  // namespace tutelle::detail
