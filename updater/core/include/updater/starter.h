#pragma once
// Starting a program (a registration). The installer only builds the
// command; the starter is real in the program and a recorder in tests.
#include <string>
#include <vector>

#include "common/result.h"

namespace pmsi::updater {

struct Command {
  std::string program;
  std::vector<std::string> args;  // after the program name
  std::string directory;          // working directory
  bool operator==(const Command&) const = default;
};

class Starter {
 public:
  virtual ~Starter() = default;
  // An error when the program could not be started or, where the platform
  // waits for it, when it failed.
  virtual Status start(const Command& command) = 0;
};

}  // namespace pmsi::updater
