/*
 * Lets the installation thread talk to the waiting window. ask() blocks until the box has been
 * answered. Every other call is queued to the waiting window's thread and keeps its order.
 */
#include "qt_person.h"

#include "wait_window.h"
#include "qt_common/gui_thread.h"
#include "qt_common/message_box.h"

namespace pmsi::setup {

Answer QtPerson::ask(const Message& box) {
  return qt::blocking_on(waiting_, [&] { return qt::MessageBox::show(parent_, box); });
}

void QtPerson::status(const std::string& text) {
  // The text is copied into a QString now, so the queued call never depends on the caller's
  // string.
  qt::queued_on(waiting_, [w = waiting_, t = QString::fromStdString(text)] { w->setPanel(t); });
}

void QtPerson::problem(const std::string& text) {
  qt::queued_on(waiting_, [w = waiting_, t = QString::fromStdString(text)] { w->addProblem(t); });
}

void QtPerson::finish(const std::string& msg_fin) {
  qt::queued_on(waiting_, [w = waiting_, t = QString::fromStdString(msg_fin)] { w->finish(t); });
}

void QtPerson::busy(bool on) {
  // busy_ is only touched inside the queued call, which runs on the GUI thread.
  qt::queued_on(waiting_, [this, on] { busy_.set(on); });
}

}  // namespace pmsi::setup
