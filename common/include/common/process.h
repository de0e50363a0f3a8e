#pragma once
// Starting programs: a command line as the system builds it, started and
// waited for, or started and left to run; and the folder of the running
// program. posix_spawn/fork here, CreateProcess on Windows.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace pmsi {

// A command line as the system builds it: parts separated by one blank, some
// enclosed in double quotes. Windows gets that text as it stands; POSIX gets
// the parts as an argument vector (no shell, no quoting).
struct CommandLine {
  struct Part {
    std::string text;
    bool quoted = true;
  };
  std::vector<Part> parts;

  std::string windows_text() const;
  std::vector<std::string> argv() const;
};

enum class ProgramStream { out, err };
// Every line a program writes, as it wrote it but without its CR and line end.
using OutputSink = std::function<void(ProgramStream, std::string_view line)>;

struct RunOptions {
  // Called about five times a second while the program runs.
  std::function<void()> tick;
  // Without a sink the program shares this process's standard output and
  // error; with one, its lines are handed to the sink on the waiting thread.
  // Windows: the programs keep the console, the sink gets nothing.
  OutputSink output;
  // With a sink: false leaves the program's standard output this process's
  // own, and only its standard error goes to the sink.
  bool capture_out = true;
  // Zero: no limit. Past the limit the program is killed and the run fails
  // with "pas de fin après <limit>".
  std::chrono::milliseconds time_limit{0};
  // Empty: this process's own.
  std::string working_dir;
  // Variables (name, value) the program gets over this process's own
  // environment, which it otherwise inherits as it is.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program ends when this process ends, however it ends (Linux: the
  // parent's death signal; Windows: a job closed with the process).
  bool die_with_parent = false;
  // POSIX: a descriptor the program inherits (every other one is closed on
  // exec), -1 for none.
  int inherited_fd = -1;
  // POSIX: where the program's process id is kept while it runs (0 before
  // and after), for a signal handler that stops it. The guarded signals are
  // blocked while it is set and cleared, so that a handler never sees the id
  // of a program already reaped; in the program they get their default
  // action back unless they were ignored.
  std::atomic<int>* running = nullptr;
  std::span<const int> guarded_signals;
  // POSIX: once it holds a non-zero value (an interruption's flag, set by a
  // signal handler), the program is asked to end (SIGTERM) and killed when it
  // has not ended 5 s later; run_and_wait then gives its end as usual. It is
  // looked at every few milliseconds, so no signal needs to break the wait.
  // Windows: not looked at.
  const std::atomic<int>* stop = nullptr;
};

struct ProgramEnd {
  // The exit status as a shell shows it: 0-255, 128 + N for a program ended
  // by signal N (Windows' -1 is 255).
  int code = 0;
  int signal = 0;  // N when a signal ended it, else 0
};

// Starts the program hidden and waits for its end. An Error::system when it
// could not be started.
Result<ProgramEnd> run_and_wait(const CommandLine& cmd, const RunOptions& options = {});

enum class Window { hidden, normal };
// Starts the program and does not wait for it. A bare program name is
// looked up as the platform's shell would (PATH here).
Status start(const CommandLine& cmd, Window window);

// The folder of the running program, absolute, normalised, without a
// trailing separator: argv[0]'s folder when argv[0] names a path (a link in a
// program directory counts as being there), else the executable's own.
std::string executable_dir(std::string_view argv0);

}  // namespace pmsi
