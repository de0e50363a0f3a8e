// The Windows file system already matches names without regard to case, so a
// path resolves to itself.
#include "common/paths.h"

#include <windows.h>

namespace pmsi {

std::string resolve(std::string_view path) { return std::string(path); }

bool exists(std::string_view path) {
  return ::GetFileAttributesA(std::string(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(std::string_view path) {
  DWORD a = ::GetFileAttributesA(std::string(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace pmsi
