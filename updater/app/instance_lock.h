#pragma once
// One Setup at a time per user: a lock file in a folder that only the user
// can write to. The lock of a live process never goes stale; a dead owner's
// lock is taken over; a lock file that is not the user's own is never obeyed.
#include <QLockFile>
#include <memory>

namespace pmsi::setup {

class InstanceLock {
 public:
  InstanceLock();
  // False when another running Setup holds the lock.
  bool acquired() const { return acquired_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  bool acquired_ = true;
};

}  // namespace pmsi::setup
