// Case-insensitive names over a case-sensitive file system.
#include "common/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace pmsi {
namespace {

bool lexists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir equal to name without regard to ASCII case, or "".
std::string find_entry(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (struct dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string resolve(std::string_view path) {
  std::string done;  // resolved prefix, ending with '/' unless empty
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    done = "/";
    i = 1;
  }
  bool matching = true;  // once a component is missing, the rest is kept as written
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string comp(path.substr(i, j - i));
    if (!comp.empty()) {
      std::string candidate = done + comp;
      if (matching && comp != "." && comp != ".." && !lexists(candidate)) {
        std::string entry = find_entry(done, comp);
        if (entry.empty())
          matching = false;
        else
          candidate = done + entry;
      }
      done = candidate;
    }
    if (j < path.size()) done += '/';
    i = j + 1;
  }
  return done;
}

bool exists(std::string_view path) {
  struct stat st;
  return ::stat(resolve(path).c_str(), &st) == 0;
}

bool is_directory(std::string_view path) {
  struct stat st;
  return ::stat(resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pmsi
