#pragma once
// The operating-system services of the front end, with a POSIX and a Windows
// implementation: starting programs, the viewer, the registry, file listings.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kestro {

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

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the program hidden and waits for its end without time limit,
  // calling tick about five times a second meanwhile. Gives the exit code
  // (255 for Windows' -1), or an error text when it could not be started.
  virtual pmsi::Result<int> run_and_wait(const CommandLine& cmd,
                                         const std::function<void()>& tick) = 0;
  // Starts the program in a normal window and does not wait.
  virtual pmsi::Status start(const CommandLine& cmd) = 0;
};

// The real processes of this platform.
Processes& system_processes();

// Outcome of a directory listing of one name, as the existence check sees it.
enum class Listing { found, absent, bad_name, not_ready, no_device, other_failure };
Listing list_file(std::string_view path);

// The unnamed value of HKEY_LOCAL_MACHINE\<key> when it is a string; nothing
// when the key or value cannot be read (always nothing where there is no
// registry).
std::optional<std::string> read_registry_default(std::string_view key);

// Viewer on platforms without the registry: KESTRO_VIEWER when it names an
// existing file, else "xdg-open".
std::string default_viewer();

// The user's thousands separator as UTF-8 ("" when the locale has none).
std::string thousands_separator();

// Directory of the running program, without a trailing separator.
std::string running_program_dir(const char* argv0);

// A system error text for the last failed call (errno / GetLastError).
std::string last_error_text();

}  // namespace kestro
