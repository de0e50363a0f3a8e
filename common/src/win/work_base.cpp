// The working base on Windows: the program folder, unless an administrator
// names another.
#include "common/work_base.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "common/reasons.h"

namespace pmsi {

std::string named_work_base() {
  std::string shared;
  for (DWORD size = MAX_PATH;;) {
    shared.resize(size);
    const DWORD n = ::GetEnvironmentVariableA(kWorkBaseVariable, shared.data(), size);
    if (n < size) {
      shared.resize(n);
      break;
    }
    size = n;  // the size it needs, its end included
  }
  return shared;
}

Result<std::string> work_base(std::string_view program_dir) {
  const std::string shared = named_work_base();
  if (shared.empty()) return std::string(program_dir);
  if (!is_directory(shared)) {
    if (exists(shared))
      return Error{"Dossier de travail inutilisable : " + shared + " n'est pas un dossier."};
    // With the folders above it; the code is the system's own.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(shared), ec);
    if (ec) return Error{"Impossible de créer " + shared + " : " + system_reason(ec.value())};
  }
  return shared;
}

Status make_work_dir(std::string_view, std::string_view dir_name) {
  const std::string dir = resolve(dir_name);
  if (!is_directory(dir) && !::CreateDirectoryA(dir.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return Error{"Impossible de créer le dossier de travail " + dir + " : " +
                 system_reason(static_cast<int>(::GetLastError())) + "."};
  if (!may_write_in(dir))
    return Error{"Impossible d'écrire dans le dossier de travail " + dir + " : " + system_reason(ERROR_ACCESS_DENIED) +
                 "."};
  return {};
}

}  // namespace pmsi
