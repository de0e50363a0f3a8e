// Windows side of the front end's platform services.
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "kestro/platform.h"

namespace kestro {

pmsi::Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& path) {
  // Opened without sharing: a second open, from any process, fails while this
  // one lasts, and the system removes the file when the handle closes,
  // however the front end ends. The programs do not inherit the handle.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) return std::unique_ptr<FolderLock>();
    return pmsi::Error::system(static_cast<int>(e));
  }
  return std::unique_ptr<FolderLock>(new FolderLock(path, reinterpret_cast<std::intptr_t>(h)));
}

FolderLock::~FolderLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Ctrl-C and the console's closing end kestro-cli as they always did; its
// programs end with it through their job.
InterruptHandling::InterruptHandling() {}
InterruptHandling::~InterruptHandling() = default;
int interruption() { return 0; }

Listing list_file(std::string_view path) {
  if (path.empty()) return Listing::absent;
  std::string p(path);
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(p.c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    bool file = !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::FindClose(h);
    return file ? Listing::found : Listing::absent;
  }
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return Listing::absent;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return Listing::bad_name;
    case ERROR_NOT_READY:
      return Listing::not_ready;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return Listing::no_device;
    default:
      return Listing::other_failure;
  }
}

std::optional<std::string> read_registry_default(std::string_view key) {
  HKEY k;
  std::string path(key);
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return std::nullopt;
  char buf[1024];
  DWORD size = sizeof buf, type = 0;
  LONG rc = ::RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  ::RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (size > 0 && buf[size - 1] == 0) --size;
  if (type != REG_SZ) return std::string();
  return std::string(buf, size);
}

std::string default_viewer() { return "notepad"; }

std::string thousands_separator() {
  char buf[8] = {0};
  int n = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf);
  if (n <= 1) return "";
  // The ANSI code page is Windows-1252 for the users of this system.
  unsigned char c = static_cast<unsigned char>(buf[0]);
  if (c < 0x80) return std::string(buf, n - 1);
  return "\xC2\xA0";
}

}  // namespace kestro
#endif
