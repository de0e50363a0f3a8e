#pragma once
// kestro-cli's work in this process for a program directory, its standard
// output and error captured.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "support.h"

namespace kestro::test {

struct CliRun {
  int status = -1;
  std::string out, err;
};

inline std::string read_all(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

inline CliRun run_cli(const ProgramDir& prog, const std::vector<std::string>& words,
                      Processes& processes = system_processes()) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CliRun run;
  run.status = cli::run(words, prog.str(), out, err, processes);
  run.out = read_all(out);
  run.err = read_all(err);
  return run;
}

#ifndef _WIN32
// The program directory's kestro-cli itself, its outputs captured in files.
// prelude: shell commands run before it, in the same process (a resource
// limit, a signal ignored).
inline CliRun run_binary(const ProgramDir& prog, const std::vector<std::string>& words,
                         const std::string& prelude = "") {
  fs::path out = prog.data() / "cli.out", err = prog.data() / "cli.err";
  CommandLine cmd;
  cmd.parts.push_back({"/bin/sh", false});
  cmd.parts.push_back({"-c", false});
  // The words are passed as positional parameters, never parsed by the shell.
  cmd.parts.push_back({prelude + "\nexec \"$0\" \"$@\" >\"$OUT\" 2>\"$ERR\"", false});
  cmd.parts.push_back({(prog.path() / "kestro-cli").string(), false});
  for (const auto& w : words) cmd.parts.push_back({w, false});
  setenv("OUT", out.c_str(), 1);
  setenv("ERR", err.c_str(), 1);
  auto r = system_processes().run_and_wait(cmd, nullptr);
  CliRun run;
  run.status = r ? *r : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}
#endif

}  // namespace kestro::test
