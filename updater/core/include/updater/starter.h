#pragma once
// Starting a program without waiting for it. The installer only builds the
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
  virtual Status start(const Command& command) = 0;
};

}  // namespace pmsi::updater
