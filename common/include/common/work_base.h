#pragma once
// The working base: the folder the programs write under (the sort job files,
// and the working folder "wks" in it), apart from the program folder, from
// which they keep reading their tables, keys, libraries and programs. A system
// install leaves the program folder to its owner: each user then works in a
// folder of their own.
#include <string>
#include <string_view>

#include "common/result.h"

namespace pmsi {

// The environment variable that hands the working base from the front end to
// the programs it starts. An administrator may set it to have every user
// share one working base.
inline constexpr char kWorkBaseVariable[] = "PMSI_TRAVAIL";

// The user's own working base, under the user's data folder.
inline constexpr char kUserWorkBaseName[] = "pmsi-ssr";

// The working base of the programs of program_dir:
// - the variable's value when it is set and not empty (created when missing);
// - else program_dir itself, exactly as given, when this user may write there;
// - else the user's own folder, $XDG_DATA_HOME/pmsi-ssr ($HOME/.local/share/
//   pmsi-ssr without an absolute XDG_DATA_HOME), created 0700 on first use
//   with the folders above it.
// Windows: the variable, else program_dir.
// A French error when the folder cannot be created, is not a folder, or
// (the user's own) belongs to another user.
Result<std::string> work_base(std::string_view program_dir);

// The working folder `dir` ("wks") of the working base `base`, made ready
// for a launch or an export: created when missing with the base's
// permissions whatever the user's mask (in a group's folder, setgid, every
// member may then write in it), and checked writable. On POSIX both folders
// are refused when they cannot be trusted: a symbolic link that belongs to
// another user than this one or root, or a folder that every user may write
// in (sticky or not: any user could plant names there). A French error that
// says which folder and why.
Status make_work_dir(std::string_view base, std::string_view dir);

// The folder the variable names, empty when it is not set.
std::string named_work_base();

// For the programs, which have no one to ask: the working base; when none can
// be had, the folder the variable names, else program_dir. Their writes then
// fail there and say so, as they always did.
std::string work_base_or(std::string_view program_dir);

}  // namespace pmsi
