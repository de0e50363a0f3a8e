/*
 * Opens, removes, renames and inspects files on POSIX, each path first passed through resolve,
 * except in replace_file and is_symbolic_link. The modes wb, ab and r+b get descriptors from the
 * detail helpers, which check the folder and the file before opening, and are then wrapped as C
 * streams; other modes go to fopen. Removal and renaming act through a descriptor held on each
 * name's folder rather than the full path.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/paths.h"
#include "written_files.h"

namespace pmsi {

namespace {

// The file of a descriptor, as a C stream of the mode asked.
Result<FilePtr> stream(Result<int> fd, const char* mode) {
  // A failed descriptor result is passed on unchanged.
  if (!fd) return fd.failure();
  std::FILE* f = ::fdopen(*fd, mode);
  if (!f) {
    // errno is saved before close, which may overwrite it. The descriptor is closed so a failing
    // fdopen leaks nothing.
    const int e = errno;
    ::close(*fd);
    return Error::system(e);
  }
  return FilePtr(f);
}

// Modes are compared as whole strings, so "rb" or "w+b" fall through to fopen.
bool same_mode(const char* a, const char* b) { return std::string_view(a) == b; }

// Both names' folders held open, then renamed through them.
Status rename_in_folders(const std::string& from, const std::string& to) {
  auto a = detail::open_folder_of(from);
  if (!a) return a.failure();
  auto b = detail::open_folder_of(to);
  if (!b) return b.failure();
  if (::renameat(a->folder.get(), a->name.c_str(), b->folder.get(), b->name.c_str()) != 0)
    return Error::system(errno);
  return {};
}

}  // namespace

Result<FilePtr> open_file(std::string_view path, const char* mode) {
  std::string real = resolve(path);
  if (same_mode(mode, "wb")) return stream(detail::create_replacing(real), mode);
  if (same_mode(mode, "ab")) return stream(detail::open_own(real, O_WRONLY | O_APPEND, true), mode);
  if (same_mode(mode, "r+b")) return stream(detail::open_own(real, O_RDWR, false), mode);
  std::FILE* f = std::fopen(real.c_str(), mode);
  if (!f) return Error::system(errno);
  return FilePtr(f);
}

Status remove_file(std::string_view path) {
  auto f = detail::open_folder_of(resolve(path));
  if (!f) return f.failure();
  // As remove() does: a file, else an empty folder.
  if (::unlinkat(f->folder.get(), f->name.c_str(), 0) == 0) return {};
  if (errno == EISDIR && ::unlinkat(f->folder.get(), f->name.c_str(), AT_REMOVEDIR) == 0) return {};
  return Error::system(errno);
}

Status rename_file(std::string_view from, std::string_view to) { return rename_in_folders(resolve(from), resolve(to)); }

Status make_directory(std::string_view path) {
  std::string p = resolve(path);
  // EEXIST counts as success, so a second call also succeeds.
  if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return Error::system(errno);
  return {};
}

Result<std::uint64_t> file_size(std::string_view path) {
  struct stat st;
  if (::stat(resolve(path).c_str(), &st) != 0) return Error::system(errno);
  // A directory is reported as EISDIR rather than given a size.
  if (S_ISDIR(st.st_mode)) return Error::system(EISDIR);
  return static_cast<std::uint64_t>(st.st_size);
}

Status replace_file(std::string_view from, std::string_view to) {
  // Unlike rename_file, both names are used as given, without resolve.
  return rename_in_folders(std::string(from), std::string(to));
}

bool is_symbolic_link(std::string_view path) {
  struct stat st;
  // lstat examines the link itself, not its target; the path is not resolved.
  return ::lstat(std::string(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool may_write_in(std::string_view dir) {
  const std::string d = dir.empty() ? std::string(".") : std::string(dir);
  // The effective ids: those the file operations are checked against.
  return ::faccessat(AT_FDCWD, d.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace pmsi
