#pragma once
// What the front end's programs share with the folder lock and the
// interruption handler: the lock that the programs inherit and the
// interruption's flag.
#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>

#include <atomic>

namespace kestro::detail {

// The signal of the interruption received, 0 when none: set by the handler,
// read by the thread of the launch or export and by the wait for a program.
extern std::atomic<int> interruption_signal;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The descriptor of the FolderLock held, -1 when none: the programs that
// run_and_wait starts inherit it; every other descriptor is closed on exec.
extern std::atomic<int> held_lock_fd;

// The signals that end kestro-cli.
inline constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the interruption signals in the calling thread until release() or
// the end of its scope.
class InterruptionsBlocked {
 public:
  InterruptionsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kInterruptions) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~InterruptionsBlocked() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  const sigset_t& previous() const { return old_; }
  InterruptionsBlocked(const InterruptionsBlocked&) = delete;
  InterruptionsBlocked& operator=(const InterruptionsBlocked&) = delete;

 private:
  sigset_t old_;
  bool released_ = false;
};

}  // namespace kestro::detail
#endif
