#pragma once
// The files delivered beside the updater, found without regard to case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace pmsi::updater {

struct UpdateSet {
  std::optional<std::string> maj;     // maj.cmp
  std::optional<std::string> dll;     // dll.cmp
  std::optional<std::string> regdll;  // regdll.lst
  bool orvel = false;                 // some *.orvel file lies there

  static UpdateSet find(std::string_view update_dir);
};

// The regular file dir/name, matched without regard to case.
std::optional<std::string> find_regular_file(std::string_view dir, std::string_view name);

// regdll.lst as a Windows text file: CR LF or LF ends a line, a final line end
// adds no empty line, nothing is trimmed.
Result<std::vector<std::string>> read_library_list(std::string_view path);

// A line of regdll.lst names a library of the library folder by its plain
// file name: no folder separator of either kind, no "..", no drive, no NUL.
bool plain_library_name(std::string_view line);

}  // namespace pmsi::updater
