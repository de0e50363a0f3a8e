// Here: the libraries go into the product folder and our rundll registers
// them; programs start through posix_spawn, never through a shell.
#ifndef _WIN32
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/paths.h"
#include "updater/platform.h"

extern char** environ;

namespace pmsi::updater {

std::string library_directory(std::string_view product_dir) { return std::string(product_dir); }

Command registration_command(std::string_view library_dir, std::string_view line, std::string_view tool_dir) {
  std::string dir(library_dir);
  std::string folder = dir == "/" ? dir : dir + "/";
  return {join(tool_dir, "rundll"), {folder + std::string(line) + ",DLLRegisterServer"}, folder};
}

Status SystemStarter::start(const Command& command) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  pid_t pid = 0;
  int err = posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return Error{system_reason(err)};
  started_.push_back(pid);
  return {};
}

int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Absolute: the programs started from here run in another working folder.
std::string own_program_dir(std::string_view argv0) {
  if (argv0.find('/') != std::string_view::npos) {
    std::error_code ec;
    auto dir = std::filesystem::absolute(program_dir(argv0), ec);
    return ec ? program_dir(argv0) : dir.lexically_normal().string();
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string() + "/";
}

}  // namespace pmsi::updater
#endif
