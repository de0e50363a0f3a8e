#pragma once
// The busy pointer over the whole program while work goes on. Counted: each
// on is matched by one off, and the pointer comes back when the last holder
// lets go. GUI thread only.
namespace pmsi::qt {

class BusyPointer {
 public:
  BusyPointer() = default;
  ~BusyPointer() { set(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

  // Idempotent for one holder: on twice holds the pointer once.
  void set(bool on);
  bool on() const { return on_; }

 private:
  bool on_ = false;
};

}  // namespace pmsi::qt
