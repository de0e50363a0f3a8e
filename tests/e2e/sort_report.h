#pragma once
// The sort engine reports how long each job took: the only figure of the
// chaining error file that changes from run to run. Comparisons of that file
// blank it out.
#include <sstream>
#include <string>

namespace e2e {

inline std::string without_durations(const std::string& text) {
  const std::string label = "   Dur\xe9" "e ";
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(label, 0) == 0) line = line.substr(0, line.find(':') + 1) + " # ms\r";
    out += line;
    if (!lines.eof()) out += '\n';
  }
  return out;
}

}  // namespace e2e
