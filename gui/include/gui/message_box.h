#pragma once
// Every message box of the windows goes through here, so that tests can
// answer them in advance instead of a person.
#include <deque>
#include <vector>

#include "frontend/ui.h"

class QWidget;

namespace kestro::gui {

class MessageBox {
 public:
  // Shows the box modally (on the GUI thread) and gives the button chosen.
  static Answer show(QWidget* parent, const Message& m);

  // Scripted mode, for tests: no box is shown; each box takes the next
  // queued answer, or its first button (OK, Oui) when none is queued.
  static void setScripted(bool on);
  static void setNextAnswer(Answer a);
  // Every box asked for since the last clear, shown or scripted.
  static const std::vector<Message>& log();
  static void clearLog();

 private:
  static bool scripted_;
  static std::deque<Answer> answers_;
  static std::vector<Message> log_;
};

}  // namespace kestro::gui
