#pragma once
// What the front end's programs share with the folder lock and the
// interruption handler: the program being waited for and the lock that the
// programs inherit.
#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>

#include <atomic>

namespace kestro::detail {

// The program that run_and_wait waits for, 0 when none. It is set and cleared
// with the interruption signals blocked, so that a handler never sees the
// number of a program already reaped (which the system may give to another).
extern std::atomic<int> running_program;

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
