#pragma once
// Runs a program as its own process: under a umask and a file-size limit of
// the test's choosing, and, when asked, stopped at every system call it
// enters and leaves (ptrace), so that a test can look at the files at every
// moment another process could, not just at the moments a poll happens to hit.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tutelle_test {

struct ProgramExit {
  bool exited = false;  // false: killed by a signal (SIGXFSZ past the limit), or not started
  int code = 0;
  bool stopped_by_test = false;  // at_each_syscall asked for the kill
  std::string out, err;
};

struct ProgramOptions {
  mode_t umask = 022;
  // Writing past this many bytes of any file kills the program (SIGXFSZ).
  std::optional<long> file_size_limit;
  // Called at every system-call stop; false kills the program there.
  std::function<bool()> at_each_syscall;
};

// Whether this process may trace its children: some containers forbid
// ptrace, and the tests that watch every system call are then skipped.
bool tracing_allowed();

ProgramExit run_program(const std::string& path, const std::vector<std::string>& args,
                        const ProgramOptions& options = {});

}  // namespace tutelle_test
