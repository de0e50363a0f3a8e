// kestro-cli: the front end's launch in batch.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "common/command_line.h"
#include "common/process.h"
#include "help.h"

int main(int argc, char** argv) {
  if (auto done = pmsi::answer_help_or_version(argc, argv, "kestro-cli", kestro::cli::program_help()))
    return *done;
  std::vector<std::string> words(argv + 1, argv + argc);
  return kestro::cli::run(words, pmsi::executable_dir(argv[0]), stdout, stderr);
}
