#pragma once
// Every message box of Setup goes through here, so that tests can answer
// boxes in advance and read what was shown.
#include <deque>
#include <vector>

#include "updater/person.h"

class QWidget;

namespace pmsi::setup {

class MessageBox {
 public:
  // Shows the box modally (French buttons) and returns the button pressed,
  // or takes the next scripted answer without showing anything.
  static updater::Answer show(QWidget* parent, const updater::Box& box);

  // Tests: the next boxes are answered with these, in order.
  static void setNextAnswer(updater::Answer answer);
  // Every box raised since the last clear, shown or answered.
  static const std::vector<updater::Box>& shown();
  static void clearShown();

 private:
  static std::deque<updater::Answer> next_;
  static std::vector<updater::Box> shown_;
};

}  // namespace pmsi::setup
