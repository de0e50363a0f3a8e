// POSIX side of the front end's platform services.
#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "common/paths.h"
#include "kestro/platform.h"
#include "posix_children.h"

namespace kestro {

namespace detail {
// Holds the first interruption's signal, 0 when none; the handler sets it by compare-exchange, so
// a later signal never replaces it.
std::atomic<int> interruption_signal{0};
// The descriptor FolderLock::take holds, -1 when none; reset before the lock file is unlinked.
std::atomic<int> held_lock_fd{-1};
}  // namespace detail

Listing list_file(std::string_view path) {
  if (path.empty()) return Listing::absent;
  std::string p = pmsi::resolve(path);
  struct stat st;
  // stat follows links, so a link to a regular file counts as found, while a directory counts as
  // absent.
  if (::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? Listing::found : Listing::absent;
  // The failed stat's errno picks the class; for example, ELOOP from a link cycle reports a bad
  // name.
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return Listing::absent;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return Listing::bad_name;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return Listing::not_ready;
    default:
      return Listing::other_failure;
  }
}

std::optional<std::string> read_registry_default(std::string_view) { return std::nullopt; }

std::string default_viewer() {
  const char* v = std::getenv("KESTRO_VIEWER");
  if (v && *v) {
    struct stat st;
    // The variable is used only when it names an existing regular file; otherwise xdg-open.
    if (::stat(v, &st) == 0 && S_ISREG(st.st_mode)) return v;
  }
  return "xdg-open";
}

std::string thousands_separator() {
  // The user's LC_NUMERIC, read without changing the program's own locale.
  const char* name = std::getenv("LC_ALL");
  // LC_ALL takes precedence over LC_NUMERIC, which takes precedence over LANG.
  if (!name || !*name) name = std::getenv("LC_NUMERIC");
  if (!name || !*name) name = std::getenv("LANG");
  if (!name || !*name) return "";
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  // An unknown locale name gives no separator.
  if (loc == static_cast<locale_t>(0)) return "";
  std::string sep = ::nl_langinfo_l(THOUSEP, loc);
  std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  // A UTF-8 separator is returned as it is.
  if (!sep.empty() && codeset != "UTF-8") {
    // A one-byte separator of an 8-bit locale: a blank of some kind.
    if (static_cast<unsigned char>(sep[0]) >= 0x80) sep = "\xC2\xA0";
  }
  return sep;
}

}  // namespace kestro
#endif
