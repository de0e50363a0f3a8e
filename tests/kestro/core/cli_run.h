#pragma once
// kestro-cli's work in this process for a program directory, its standard
// output and error captured.
#include <gtest/gtest.h>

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

inline CliRun run_cli(const ProgramDir& prog, const std::vector<std::string>& words,
                      Processes& processes = system_processes()) {
  const pmsi::test::TempDir capture("kestro_cli_run");
  const std::string out_path = capture.file("out"), err_path = capture.file("err");
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  std::FILE* err = std::fopen(err_path.c_str(), "wb");
  CliRun run;
  if (!out || !err) {
    ADD_FAILURE() << "cannot create the capture files in " << capture.str();
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return run;
  }
  run.status = cli::run(words, prog.str(), out, err, processes);
  std::fclose(out);
  std::fclose(err);
  run.out = read_bytes(out_path);
  run.err = read_bytes(err_path);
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
  auto r = system_processes().run_and_wait(cmd, nullptr, {});
  CliRun run;
  run.status = r ? *r : -1;
  run.out = read_bytes(out);
  run.err = read_bytes(err);
  return run;
}
#endif

}  // namespace kestro::test
