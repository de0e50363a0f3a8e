// Libraries loaded with LoadLibrary.
#include "common/dynlib.h"

#include <windows.h>

#include "common/paths.h"

namespace pmsi {

// A name such as "crclavix" gives "crclavix.dll".
std::string library_file_name(std::string_view name) { return std::string(name) + ".dll"; }

Result<DynLib> DynLib::load(std::string_view dir, std::string_view name) {
  return open(join(dir, library_file_name(name)));
}

Result<DynLib> DynLib::open(std::string_view path) {
  std::string p(path);
  // A bare name gets ".\" so LoadLibraryA takes the file from the current folder by that path
  // rather than running its search.
  if (p.find('\\') == std::string::npos && p.find('/') == std::string::npos) p = ".\\" + p;
  HMODULE h = ::LoadLibraryA(p.c_str());
  if (!h) {
    const DWORD code = ::GetLastError();
    // A file that is there but is no library of this system.
    if (code == ERROR_BAD_EXE_FORMAT || (code == ERROR_MOD_NOT_FOUND && exists(p)))
      return Error{kUnusableLibrary};
    // Other failures keep the system's code, worded by system_reason.
    return Error::system(static_cast<int>(code));
  }
  return DynLib(reinterpret_cast<void*>(h));
}

Result<void*> DynLib::symbol(const char* entry) const {
  // A handle already released answers as a missing entry.
  if (!handle_) return Error{missing_entry(entry)};
  FARPROC s = ::GetProcAddress(reinterpret_cast<HMODULE>(handle_), entry);
  if (!s) return Error{missing_entry(entry)};
  return reinterpret_cast<void*>(s);
}

void DynLib::release() {
  if (handle_) ::FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  // A second call finds handle_ null and does nothing.
  handle_ = nullptr;
}

}  // namespace pmsi
