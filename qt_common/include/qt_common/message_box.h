#pragma once
// Every message box of the windows (kestro's and Setup's) goes through here,
// so that tests can answer them in advance instead of a person.
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

#include "common/person.h"

class QMessageBox;
class QWidget;

namespace pmsi::qt {

class MessageBox {
 public:
  // Shows the box modally (on the GUI thread), French buttons, the first one
  // the default, and gives the button chosen. With open, *open points to the
  // box while it is up, so that its owner can close a question that events
  // have made moot (the box then gives the answer of its way out: OK, Non or
  // Annuler).
  static Answer show(QWidget* parent, const Message& m, QPointer<QMessageBox>* open = nullptr);

  // Scripted mode, for tests: no box is shown; each box takes the next
  // queued answer, or its first button (OK, Oui) when none is queued. A box
  // is logged either way, so that a test sees the one it did not expect.
  static void setScripted(bool on);
  static void setNextAnswer(Answer a);
  // Every box asked for since the last clear, shown or scripted.
  static const std::vector<Message>& log();
  static void clearLog();
  // Called with each box as it is asked for, shown or scripted, before it is
  // answered: tests look at the windows while a box waits. Empty: none.
  static void setObserver(std::function<void(const Message&)> observer);

 private:
  static bool scripted_;
  static std::deque<Answer> answers_;
  static std::vector<Message> log_;
  static std::function<void(const Message&)> observer_;
};

}  // namespace pmsi::qt
