// The working base on Windows: the program folder, unless an administrator
// names another.
#include "common/work_base.h"

#include <windows.h>

#include "common/paths.h"
#include "common/reasons.h"

namespace pmsi {

Result<std::string> work_base(std::string_view program_dir) {
  char buf[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableA(kWorkBaseVariable, buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string(program_dir);
  const std::string shared(buf, n);
  if (!is_directory(shared)) {
    if (exists(shared)) return Error{"Dossier de travail inutilisable : " + shared + " n'est pas un dossier."};
    if (!::CreateDirectoryA(shared.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return Error{"Impossible de créer " + shared + " : " + system_reason(static_cast<int>(::GetLastError()))};
  }
  return shared;
}

std::string work_base_or(std::string_view program_dir) {
  auto base = work_base(program_dir);
  return base ? *base : std::string(program_dir);
}

}  // namespace pmsi
