// kestro-cli: the front end's launch in batch.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "common/command_line.h"
#include "common/process.h"
#include "help.h"
#include "kestro/platform.h"

int main(int argc, char** argv) {
  if (auto done = pmsi::answer_help_or_version(argc, argv, "kestro-cli", kestro::cli::program_help()))
    return *done;
  std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty() && (words[0] == "lancer" || words[0] == "export")) {
    // Held until the process is gone, never restored: a signal that comes
    // once the launch or export has ended, while the process ends, changes
    // neither its status nor its last message.
    // In static storage without a destructor: nothing to leak, nothing run at exit.
    alignas(kestro::InterruptHandling) static unsigned char held[sizeof(kestro::InterruptHandling)];
    new (held) kestro::InterruptHandling;
  }
  return kestro::cli::run(words, pmsi::executable_dir(argv[0]), stdout, stderr);
}
