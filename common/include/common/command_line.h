#pragma once
// The command line's conventions, shared by every program: --help (-h) and
// --version (-V) answered alike (the usage text or "<program> (pmsi-ssr)
// <version>" on standard output, exit status 0), "--option=value" read as
// "--option value", and a usage error said in one line with where to look.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace pmsi {

// Exit status of a usage error, in every program that reports one.
inline constexpr int kUsageStatus = 2;

// "kestro-cli (pmsi-ssr) 1.0.0" and its line end.
std::string version_line(std::string_view program);

// "--help" or "-h", "--version" or "-V".
bool is_help_word(std::string_view word);
bool is_version_word(std::string_view word);

// When the command line is "--help", "-h", "--version" or "-V" and nothing
// else: writes the usage text or the version line on `out` and returns the
// status to exit with. Otherwise nullopt: the program takes its words as it
// always has.
std::optional<int> answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::FILE* out = stdout,
                                          std::FILE* err = stderr);

// Writes text on out at once: 0, or 1 with the French reason on err when out
// could not take it (a full disk, a closed pipe).
int write_answer(std::FILE* out, std::FILE* err, std::string_view program, std::string_view text);

// A word of a command line as an option: "--name=value" gives its name and
// value, any other word itself and no value. Only a word that starts with
// "--" and a name is cut, at its first "=": a value that holds one stays
// whole.
struct OptionWord {
  std::string_view name;
  std::optional<std::string_view> value;
};
OptionWord option_word(std::string_view word);

// "<program> : <what>" then "Essayez « <program> --help »." and their line
// ends: what a usage error prints instead of the whole usage.
std::string usage_error_text(std::string_view program, std::string_view what);
// Writes it on err; returns kUsageStatus.
int usage_error(std::FILE* err, std::string_view program, std::string_view what);

}  // namespace pmsi
