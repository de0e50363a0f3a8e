// kestro-cli: the front end's launch in batch.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "common/process.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return kestro::cli::run(words, pmsi::executable_dir(argv[0]), stdout, stderr);
}
