#pragma once
// The operating-system services of the front end, with a POSIX and a Windows
// implementation: its way of running programs (over the process layer of
// common/), the lock of the working folder, interruptions, the viewer, the
// registry, file listings.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/process.h"
#include "common/result.h"

namespace kestro {

// The command lines and program streams of the process layer, by the names
// the front end has always used.
using CommandLine = pmsi::CommandLine;
using ProgramStream = pmsi::ProgramStream;
// Variables (name, value) a program gets over the front end's environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the program hidden and waits for its end without time limit,
  // calling tick about five times a second meanwhile; env is set over the
  // front end's own environment for the program. Gives the exit code
  // (255 for Windows' -1), or an error text when it could not be started.
  // On Linux the program ends when the front end dies (a kill -9 of the
  // front end leaves nothing running), and it shares the FolderLock held.
  virtual pmsi::Result<int> run_and_wait(const CommandLine& cmd, const std::function<void()>& tick,
                                         const Environment& env) = 0;
  // Starts the program in a normal window and does not wait.
  virtual pmsi::Status start(const CommandLine& cmd) = 0;
};

// The real processes, started through the process layer.
Processes& system_processes();

// Where the programs that run_and_wait starts write their standard output
// and error. Without a sink they share the front end's own (as the window has
// it); with one, every line they write is handed to it on the waiting thread,
// as the program wrote it but without its CR and line end. Windows: the
// programs keep the console.
using ProgramOutput = pmsi::OutputSink;
void set_program_output(ProgramOutput sink);

// An exclusive lock on one file, shared with the programs that run_and_wait
// starts while it is held: on POSIX they inherit its descriptor, so the lock
// lasts until the last of them has ended, even when the front end dies first.
// Another FolderLock on the same file, in this process or another, is refused
// meanwhile. Releasing it removes the file.
class FolderLock {
 public:
  // The lock, or nullptr when another holds it; an error text when the file
  // cannot be created or locked.
  static pmsi::Result<std::unique_ptr<FolderLock>> take(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FolderLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  std::intptr_t handle_;
};

// kestro-cli's interruption. While an InterruptHandling lives, SIGINT, SIGTERM
// and SIGHUP only record the first signal received (an async-signal-safe
// handler), which interruption() gives. The launch or export under way sees
// it: the program that run_and_wait waits for is asked to end (SIGTERM, then
// SIGKILL after 5 s), the sort engine stops its job, and the launch or export
// ends through its own failure path, removing its working files, as
// LaunchEnd::interrupted or ExportEnd::interrupted; kestro-cli then says so
// and exits with 128 + the signal (130, 143, 129). A signal already ignored
// when it starts (nohup, a background job) stays ignored. InterruptHandlings
// nest (one thread): the outermost installs the handler and restores the
// earlier dispositions.
// Windows: nothing is installed; Ctrl-C ends kestro-cli as it always did.
class InterruptHandling {
 public:
  InterruptHandling();   // clears the signal recorded
  ~InterruptHandling();  // the earlier dispositions again, no signal recorded
  InterruptHandling(const InterruptHandling&) = delete;
  InterruptHandling& operator=(const InterruptHandling&) = delete;
};

// The signal of the interruption received under InterruptHandling, 0 when
// none (always 0 on Windows and in the window).
int interruption();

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

}  // namespace kestro
