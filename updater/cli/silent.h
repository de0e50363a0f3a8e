#pragma once
// Setup --silencieux DOSSIER: the installation as OK would run it, without
// any window. Standard output holds only the ORVEL reminder and the final
// message; every other text is a line on standard error.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "updater/installer.h"

namespace pmsi::setup {

inline constexpr char kSilentFlag[] = "--silencieux";

// words: what follows the flag. Exit code: 0 installed, 1 refused or failed,
// 2 usage error.
int run_silent(const std::vector<std::string>& words, const updater::InstallerConfig& config,
               updater::Starter& starter, const std::function<bool()>& another_instance, std::FILE* out,
               std::FILE* err);

}  // namespace pmsi::setup
