// The working base on POSIX: the program folder when the user may write
// there, else the user's own folder under the data folder.
#include "common/work_base.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.h"
#include "common/paths.h"
#include "common/reasons.h"

namespace pmsi {
namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The user's data folder: $XDG_DATA_HOME when it is an absolute path (a
// relative one does not count), else $HOME/.local/share, HOME taken from the
// user database when it is not set.
Result<std::string> data_home() {
  std::string x = variable("XDG_DATA_HOME");
  if (!x.empty() && x[0] == '/') return x;
  std::string home = variable("HOME");
  if (home.empty() || home[0] != '/') {
    home.clear();
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty() || home[0] != '/')
    return Error{
        "Dossier de travail introuvable : ni XDG_DATA_HOME ni HOME ne donnent de dossier personnel."};
  return join(join(home, ".local"), "share");
}

// Creates the folder and those above it that are missing, with `mode`;
// `created` tells whether the last one was. A folder already there is left
// as it is.
Status make_folders(const std::string& path, mode_t mode, bool& created) {
  created = false;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || prefix.back() == '/') continue;
    struct stat st;
    if (::stat(prefix.c_str(), &st) == 0) continue;
    if (::mkdir(prefix.c_str(), mode) == 0) {
      created = i == path.size();
      continue;
    }
    if (errno != EEXIST) return Error{"Impossible de créer " + prefix + " : " + errno_reason(errno)};
  }
  return {};
}

// A usable working base: a folder, and when `owned`, this user's own.
Status check_folder(const std::string& path, bool owned) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return Error{"Dossier de travail inutilisable : " + path + " : " + errno_reason(errno)};
  if (!S_ISDIR(st.st_mode))
    return Error{"Dossier de travail inutilisable : " + path + " n'est pas un dossier."};
  if (owned && st.st_uid != ::geteuid())
    return Error{"Dossier de travail inutilisable : " + path + " appartient à un autre utilisateur."};
  return {};
}

// Not to be trusted with the launch's files: another user's link, or a
// folder that anyone may write in.
Status trusted_folder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return Error{"Dossier de travail inutilisable : " + path + " : " + errno_reason(errno)};
  if (S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
    return Error{"Dossier de travail inutilisable : " + path +
                 " est un lien symbolique qui appartient à un autre utilisateur, qui choisirait ainsi où "
                 "écrivent les programmes."};
  if (auto ok = check_folder(path, false); !ok) return ok;
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWOTH))
    return Error{"Dossier de travail inutilisable : " + path +
                 " est modifiable par tous les utilisateurs, qui pourraient y détourner les écritures des "
                 "programmes ; il doit être réservé à son propriétaire ou à son groupe."};
  return {};
}

}  // namespace

Status make_work_dir(std::string_view base_name, std::string_view dir_name) {
  // An empty base is the current folder (a program started by a bare name).
  const std::string base = base_name.empty() ? std::string(".") : resolve(base_name), dir = resolve(dir_name);
  if (auto ok = trusted_folder(base); !ok) return ok;
  struct stat b;
  if (::stat(base.c_str(), &b) != 0)
    return Error{"Dossier de travail inutilisable : " + base + " : " + errno_reason(errno)};
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The base's access (and its group, which setgid hands down), not the
    // mask's: the members of a group's folder all write in its wks. Never
    // sticky, or no member could replace another's results.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool set = fd >= 0 && ::fchmod(fd, b.st_mode & (S_ISGID | 0777)) == 0;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!set) return Error{"Impossible de créer le dossier de travail " + dir + " : " + errno_reason(e) + "."};
  } else if (errno != EEXIST) {
    return Error{"Impossible de créer le dossier de travail " + dir + " : " + errno_reason(errno) + "."};
  }
  if (auto ok = trusted_folder(dir); !ok) return ok;
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Error{"Impossible d'écrire dans le dossier de travail " + dir + " : " + errno_reason(errno) + "."};
  return {};
}

std::string named_work_base() { return variable(kWorkBaseVariable); }

Result<std::string> work_base(std::string_view program_dir) {
  bool created = false;
  if (std::string shared = named_work_base(); !shared.empty()) {
    // A folder an administrator chose for several users: created as the
    // user's mask allows, and not necessarily this user's.
    if (auto st = make_folders(shared, 0777, created); !st) return st.failure();
    if (auto st = check_folder(shared, false); !st) return st.failure();
    return shared;
  }
  if (may_write_in(program_dir)) return std::string(program_dir);
  auto home = data_home();
  if (!home) return home.failure();
  const std::string own = join(*home, kUserWorkBaseName);
  if (auto st = make_folders(own, 0700, created); !st) return st.failure();
  // The mask may have taken more than the group's and others' rights.
  if (created && ::chmod(own.c_str(), 0700) != 0)
    return Error{"Impossible de créer " + own + " : " + errno_reason(errno)};
  if (auto st = check_folder(own, true); !st) return st.failure();
  return own;
}

}  // namespace pmsi
