#pragma once
// Runs a program of a temporary program directory as its own process, with
// that directory as current directory and a relative argv[0], under a
// file-size limit: every write past `limit` bytes of any file fails with
// EFBIG (SIGXFSZ is ignored), as a full disk would stop it. The console
// output (stdout and stderr together) is kept.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace faults {

struct LimitedExit {
  bool exited = false;  // false: killed by a signal, a sanitizer report, or the start failed
  int code = 0;         // 0-255
  std::string failure;  // why it did not exit normally
  std::string console;  // what it wrote on stdout and stderr
};

// started, when given, runs in the test once the program has been started
// (before it is waited for).
LimitedExit run_limited(const std::string& dir, const std::string& program,
                        const std::vector<std::string>& words, std::optional<long> limit,
                        const std::function<void()>& started = {});

}  // namespace faults
