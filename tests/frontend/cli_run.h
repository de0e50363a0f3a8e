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

inline CliRun run_cli(const ProgramDir& prog, const std::vector<std::string>& words) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CliRun run;
  run.status = cli::run(words, prog.str(), out, err);
  run.out = read_all(out);
  run.err = read_all(err);
  return run;
}

}  // namespace kestro::test
