#pragma once
// --help and --version, answered alike by every program: the usage text or
// "<program> (pmsi-ssr) <version>" on standard output, exit status 0.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace pmsi {

// "kestro-cli (pmsi-ssr) 1.0.0" and its line end.
std::string version_line(std::string_view program);

// When the command line is "--help" or "--version" and nothing else: writes
// the usage text or the version line on `out` and returns the status to exit
// with. Otherwise nullopt: the program takes its words as it always has.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out = stdout,
                                          std::FILE* err = stderr);

// Writes text on out at once: 0, or 1 with the French reason on err when out
// could not take it (a full disk, a closed pipe).
int write_answer(std::FILE* out, std::FILE* err, std::string_view program, std::string_view text);

}  // namespace pmsi
