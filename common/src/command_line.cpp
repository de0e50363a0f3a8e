#include "common/command_line.h"

#include <cerrno>
#include <cstring>

#include "common/reasons.h"
#include "common/version.h"

namespace pmsi {

std::string version_line(std::string_view program) {
  std::string line(program);
  line.append(" (").append(kPackageName).append(") ").append(kVersion).append("\n");
  return line;
}

std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out, std::FILE* err) {
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) return write_answer(out, err, program, usage);
  if (std::strcmp(argv[1], "--version") == 0) return write_answer(out, err, program, version_line(program));
  return std::nullopt;
}

int write_answer(std::FILE* out, std::FILE* err, std::string_view program, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) == 0 && written) return 0;
  const int code = errno;
  std::string why = code != 0 ? errno_reason(code) : std::string("erreur d'écriture");
  std::fprintf(err, "%.*s : écriture impossible sur la sortie standard : %s\n",
               static_cast<int>(program.size()), program.data(), why.c_str());
  return 1;
}

}  // namespace pmsi
