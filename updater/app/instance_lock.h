#pragma once
// One Setup at a time per user: a lock file in the user's runtime folder. The
// lock of a live process never goes stale; a dead owner's lock is taken over.
#include <QLockFile>

namespace pmsi::setup {

class InstanceLock {
 public:
  InstanceLock();
  // False when another running Setup holds the lock.
  bool acquired() const { return acquired_; }

 private:
  QLockFile lock_;
  bool acquired_ = false;
};

}  // namespace pmsi::setup
