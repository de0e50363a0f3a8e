/*
 * Implements the shared command-line conventions: a lone help or version word is answered on the
 * given output, with a failed write reported on the error stream; "--name=value" is split at its
 * "="; usage errors are one line pointing at --help.
 */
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

bool is_help_word(std::string_view word) { return word == "--help" || word == "-h"; }
bool is_version_word(std::string_view word) { return word == "--version" || word == "-V"; }

std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out, std::FILE* err) {
  // Only a command line of exactly one word is answered, so "prog -h x" falls through to the
  // program's own parsing.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  if (is_help_word(argv[1])) return write_answer(out, err, program, usage);
  if (is_version_word(argv[1])) return write_answer(out, err, program, version_line(program));
  return std::nullopt;
}

int write_answer(std::FILE* out, std::FILE* err, std::string_view program, std::string_view text) {
  // errno is cleared so that a failure that sets none is reported as a plain write error.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush runs even when fwrite fell short, and both must succeed, since buffered bytes reach
  // the stream only at the flush.
  if (std::fflush(out) == 0 && written) return 0;
  const int code = errno;
  std::string why = code != 0 ? errno_reason(code) : std::string("erreur d'écriture");
  std::fprintf(err, "%.*s : écriture impossible sur la sortie standard : %s\n",
               static_cast<int>(program.size()), program.data(), why.c_str());
  return 1;
}

OptionWord option_word(std::string_view word) {
  if (word.size() > 2 && word.substr(0, 2) == "--") {
    // eq > 2 keeps "--=x" whole because a name must precede the "="; "--in=a=b" gives name "--in"
    // and value "a=b".
    if (const auto eq = word.find('='); eq != std::string_view::npos && eq > 2)
      return {word.substr(0, eq), word.substr(eq + 1)};
  }
  return {word, std::nullopt};
}

std::string usage_error_text(std::string_view program, std::string_view what) {
  std::string text(program);
  text.append(" : ").append(what).append("\n");
  text.append("Essayez « ").append(program).append(" --help ».\n");
  return text;
}

int usage_error(std::FILE* err, std::string_view program, std::string_view what) {
  const std::string text = usage_error_text(program, what);
  std::fwrite(text.data(), 1, text.size(), err);
  std::fflush(err);
  return kUsageStatus;
}

}  // namespace pmsi
