/*
 * Help and version requests are answered first; otherwise the arguments after the program name go
 * to tutelle::run, whose result is the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tutelle/texts.h"
#include "tutelle/tutelle.h"

int main(int argc, char** argv) {
  if (auto done = pmsi::answer_help_or_version(argc, argv, "tutelle", tutelle::texts::kHelp)) return *done;
  std::vector<std::string> args(argv + 1, argv + argc);
  return tutelle::run(args, std::cout, std::cerr);
}
