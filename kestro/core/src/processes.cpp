// The front end's programs, started through the process layer with the
// front end's rules: they end with it, share the lock of the working folder,
// and are stopped when kestro-cli is interrupted.
#include <mutex>

#include "common/process.h"
#include "kestro/platform.h"
#ifndef _WIN32
#include "posix_children.h"
#endif

namespace kestro {
namespace {

std::mutex output_mutex;
ProgramOutput output_sink;

ProgramOutput program_output() {
  std::lock_guard<std::mutex> hold(output_mutex);
  return output_sink;
}

class SystemProcesses final : public Processes {
 public:
  pmsi::Result<int> run_and_wait(const CommandLine& cmd, const std::function<void()>& tick,
                                 const Environment& env) override {
    pmsi::RunOptions options;
    options.tick = tick;
    options.environment = env;
    options.output = program_output();
    options.die_with_parent = true;
#ifndef _WIN32
    options.inherited_fd = detail::held_lock_fd;
    options.guarded_signals = detail::kInterruptions;
    options.stop = &detail::interruption_signal;
#endif
    auto end = pmsi::run_and_wait(cmd, options);
    if (!end) return end.failure();
    return end->code;
  }

  pmsi::Status start(const CommandLine& cmd) override { return pmsi::start(cmd, pmsi::Window::normal); }
};

}  // namespace

Processes& system_processes() {
  static SystemProcesses p;
  return p;
}

void set_program_output(ProgramOutput sink) {
  std::lock_guard<std::mutex> hold(output_mutex);
  output_sink = std::move(sink);
}

}  // namespace kestro
