/*
 * Joins a command line's parts into one Windows command string or an argument list, and words the
 * French error for a program still running past its time limit.
 */
#include "common/process.h"

#include "process_limit.h"

namespace pmsi {

std::string CommandLine::windows_text() const {
  std::string t;
  for (const auto& p : parts) {
    if (!t.empty()) t += ' ';
    // Quoted parts are wrapped in double quotes, so parts a and quoted b c give: a "b c".
    t += p.quoted ? "\"" + p.text + "\"" : p.text;
  }
  return t;
}

std::vector<std::string> CommandLine::argv() const {
  std::vector<std::string> v;
  for (const auto& p : parts) v.push_back(p.text);
  return v;
}

}  // namespace pmsi

namespace pmsi::detail {

Error no_end_after(std::chrono::milliseconds limit) {
  // Whole seconds read as seconds: 5000 gives "5 s", 1500 gives "1500 ms".
  const std::string text = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                     : std::to_string(limit.count()) + " ms";
  return Error{"pas de fin après " + text};
}

}  // namespace pmsi::detail
