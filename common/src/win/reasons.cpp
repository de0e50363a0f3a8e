/*
 * Words Windows error codes: system_reason maps a code to the errno of the same meaning and takes
 * errno_reason's French text, so both platforms word failures alike; a code with no match is given
 * by its number.
 */
#include "common/reasons.h"

#include <windows.h>

#include <cerrno>

namespace pmsi {
namespace {

// The errno of the same meaning, 0 when there is none.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    // A module not found reads as a missing file; DynLib::open first checks whether the file is
    // there.
    case ERROR_MOD_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    // Sharing and lock violations, such as a file another program holds open, read as refused
    // permission.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_BUSY:
    case ERROR_DRIVE_LOCKED:
      return EBUSY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_READY:
      // A drive that is not ready reads as a missing device.
      return ENXIO;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      // 0 tells system_reason to fall back to the number.
      return 0;
  }
}

}  // namespace

std::string system_reason(int code) {
  const int e = errno_of(static_cast<DWORD>(code));
  // ERROR_FILE_NOT_FOUND gives "fichier introuvable"; an unlisted 1234 gives "erreur système n°
  // 1234".
  return e ? errno_reason(e) : "erreur système n° " + std::to_string(code);
}

// Must be read at once, before another system call replaces the code.
int last_system_code() { return static_cast<int>(::GetLastError()); }

}  // namespace pmsi
