// Here: the libraries go into the product folder and our rundll registers
// them; programs start through the process layer, never through a shell, and
// are waited for.
#ifndef _WIN32
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/process.h"
#include "updater/platform.h"

namespace pmsi::updater {

std::string library_directory(std::string_view product_dir) { return std::string(product_dir); }

Command registration_command(std::string_view library_dir, std::string_view line, std::string_view tool_dir) {
  std::string dir(library_dir);
  std::string folder = dir == "/" ? dir : dir + "/";
  return {join(tool_dir, "rundll"), {folder + std::string(line) + ",DLLRegisterServer"}, folder};
}

namespace {

// What the program wrote on its standard error, on one line, without the
// program's own name in front ("rundll : ").
std::string message_of(const std::vector<std::string>& lines, const std::string& program) {
  std::size_t count = lines.size();
  while (count > 0 && lines[count - 1].empty()) --count;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + lines[i];
  const std::string prefix = std::filesystem::path(program).filename().string() + " : ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

Status SystemStarter::start(const Command& command) {
  CommandLine cmd;
  cmd.parts.push_back({command.program, false});
  for (const std::string& a : command.args) cmd.parts.push_back({a, false});
  // Its message, then its end, within the limit: a library that hangs must
  // not hold the update forever.
  std::vector<std::string> lines;
  std::size_t kept = 0;
  RunOptions options;
  options.capture_out = false;
  options.output = [&](ProgramStream, std::string_view line) {
    if (kept >= 4096) return;
    kept += line.size() + 1;
    lines.emplace_back(line);
  };
  options.time_limit = limit_;
  options.working_dir = command.directory;
  auto end = run_and_wait(cmd, options);
  if (!end) return end.failure();
  if (end->code == 0) return {};
  std::string why = message_of(lines, command.program);
  if (why.empty())
    why = end->signal ? "arrêt par le signal " + std::to_string(end->signal)
                      : "code de sortie " + std::to_string(end->code);
  return Error{why};
}

}  // namespace pmsi::updater
#endif
