#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/paths.h"

namespace pmsi {

Result<FilePtr> open_file(std::string_view path, const char* mode) {
  std::string real = resolve(path);
  std::FILE* f = std::fopen(real.c_str(), mode);
  if (!f) return Error::system(errno);
  return FilePtr(f);
}

Status remove_file(std::string_view path) {
  std::string p = resolve(path);
  if (std::remove(p.c_str()) != 0) return Error::system(errno);
  return {};
}

Status rename_file(std::string_view from, std::string_view to) {
  std::string a = resolve(from), b = resolve(to);
  if (std::rename(a.c_str(), b.c_str()) != 0) return Error::system(errno);
  return {};
}

Status make_directory(std::string_view path) {
  std::string p = resolve(path);
  if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return Error::system(errno);
  return {};
}

Result<std::uint64_t> file_size(std::string_view path) {
  struct stat st;
  if (::stat(resolve(path).c_str(), &st) != 0) return Error::system(errno);
  if (S_ISDIR(st.st_mode)) return Error::system(EISDIR);
  return static_cast<std::uint64_t>(st.st_size);
}

Status replace_file(std::string_view from, std::string_view to) {
  if (std::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) return Error::system(errno);
  return {};
}

bool is_symbolic_link(std::string_view path) {
  struct stat st;
  return ::lstat(std::string(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool may_write_in(std::string_view dir) {
  const std::string d = dir.empty() ? std::string(".") : std::string(dir);
  // The effective ids: those the file operations are checked against.
  return ::faccessat(AT_FDCWD, d.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace pmsi
