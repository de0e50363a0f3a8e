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

}  // namespace pmsi
