#include "qt_person.h"

#include <QApplication>
#include <QThread>

#include "fattente.h"
#include "message_box.h"

namespace pmsi::setup {

updater::Answer QtPerson::ask(const updater::Box& box) {
  updater::Answer answer = updater::Answer::ok;
  auto show = [&] { answer = MessageBox::show(parent_, box); };
  if (QThread::currentThread() == waiting_->thread())
    show();
  else
    QMetaObject::invokeMethod(waiting_, show, Qt::BlockingQueuedConnection);
  return answer;
}

void QtPerson::panel(const std::string& text) {
  QMetaObject::invokeMethod(waiting_, [w = waiting_, t = QString::fromStdString(text)] { w->setPanel(t); });
}

void QtPerson::problem(const std::string& text) {
  QMetaObject::invokeMethod(waiting_, [w = waiting_, t = QString::fromStdString(text)] { w->addProblem(t); });
}

void QtPerson::finish(const std::string& msg_fin) {
  QMetaObject::invokeMethod(waiting_, [w = waiting_, t = QString::fromStdString(msg_fin)] { w->finish(t); });
}

void QtPerson::busy(bool on) {
  QMetaObject::invokeMethod(waiting_, [this, on] {
    if (on == busy_) return;
    busy_ = on;
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

}  // namespace pmsi::setup
