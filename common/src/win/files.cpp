/*
 * Wraps C runtime and Win32 file calls so each failure comes back as an Error with the system's
 * code and its French reason. open_file goes through fopen; the others call the ANSI Win32
 * functions and read GetLastError.
 */
#include "common/files.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/paths.h"
#include "common/reasons.h"

namespace pmsi {
namespace {

// A failure of the C runtime, by the system's code it met when it has one.
Error c_runtime_error(int err) {
  // _doserrno, when set, holds the Windows code behind errno, which gives a more precise reason.
  if (_doserrno != 0) return Error::system(static_cast<int>(_doserrno));
  return Error{errno_reason(err), 0};
}

Error last_error() { return Error::system(static_cast<int>(::GetLastError())); }

}  // namespace

Result<FilePtr> open_file(std::string_view path, const char* mode) {
  std::string real(path);
  // Cleared first so a code left by an earlier call is not taken for this one.
  _doserrno = 0;
  std::FILE* f = std::fopen(real.c_str(), mode);
  if (!f) return c_runtime_error(errno);
  return FilePtr(f);
}

Status remove_file(std::string_view path) {
  if (!::DeleteFileA(std::string(path).c_str())) return last_error();
  return {};
}

Status rename_file(std::string_view from, std::string_view to) {
  if (!::MoveFileExA(std::string(from).c_str(), std::string(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return last_error();
  return {};
}

Status make_directory(std::string_view path) {
  // A folder already under the name counts as success.
  if (!::CreateDirectoryA(std::string(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return last_error();
  return {};
}

Result<std::uint64_t> file_size(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(std::string(path).c_str(), GetFileExInfoStandard, &data)) return last_error();
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Error{errno_reason(EISDIR), 0};
  // The two 32-bit halves joined: high 1 and low 0 give 4294967296.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Status replace_file(std::string_view from, std::string_view to) { return rename_file(from, to); }

bool is_symbolic_link(std::string_view path) {
  DWORD a = ::GetFileAttributesA(std::string(path).c_str());
  // Any reparse point counts, junctions included.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool may_write_in(std::string_view dir) {
  // An empty folder means the current one; mode 2 asks about writing.
  const std::string d = dir.empty() ? std::string(".") : std::string(dir);
  return _access(d.c_str(), 2) == 0;
}

}  // namespace pmsi
