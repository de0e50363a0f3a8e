#pragma once
// kestro-cli: the front end's launch in batch, as the window would run it.
#include <cstdio>
#include <string>
#include <vector>

#include "kestro/platform.h"

namespace kestro::cli {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;
// lancer: the launch ran to its end after the warning that most RHS fall
// outside the period chosen, so that a scheduled script notices.
inline constexpr int kCompletedWithWarning = 3;

// words: the arguments after the program name. program_dir: the directory of
// the executable. processes: how the programs are started.
int run(const std::vector<std::string>& words, const std::string& program_dir, std::FILE* out, std::FILE* err,
        Processes& processes = system_processes());

}  // namespace kestro::cli
