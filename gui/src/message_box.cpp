/*
 * Routes every message box through one static entry point: each request is first appended to the
 * log and handed to the observer, if one is set, and then either answered from the queue in
 * scripted mode or shown as a modal QMessageBox with French button labels, the clicked button
 * being mapped back to an Answer. The log, the queue and the mode are static and shared by every
 * caller; setScripted empties the queue, so answers must be queued after it is called.
 */
#include "gui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

namespace kestro::gui {

bool MessageBox::scripted_ = false;
std::deque<Answer> MessageBox::answers_;
std::vector<Message> MessageBox::log_;
std::function<void(const Message&)> MessageBox::observer_;

namespace {

QMessageBox::Icon qt_icon(Icon icon) {
  switch (icon) {
    case Icon::stop:
      return QMessageBox::Critical;
    case Icon::information:
      return QMessageBox::Information;
    case Icon::question:
      return QMessageBox::Question;
    case Icon::exclamation:
      return QMessageBox::Warning;
    case Icon::none:
      break;
  }
  return QMessageBox::NoIcon;
}

// A yes_no box answers yes; ok and ok_cancel boxes answer ok.
Answer first_button(Buttons b) { return b == Buttons::yes_no ? Answer::yes : Answer::ok; }

// The system writes its line breaks as CR LF.
QString box_text(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

}  // namespace

Answer MessageBox::show(QWidget* parent, const Message& m, QPointer<QMessageBox>* open) {
  // Logged before the scripted check, so the log holds boxes of both modes.
  log_.push_back(m);
  if (observer_) observer_(m);
  if (scripted_) {
    // An empty queue falls back to the first button rather than blocking.
    if (answers_.empty()) return first_button(m.buttons);
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }

  // Created with no buttons; the switch below sets them from m.buttons.
  QMessageBox box(qt_icon(m.icon), QString::fromStdString(m.title), box_text(m.text), QMessageBox::NoButton,
                  parent);
  switch (m.buttons) {
    case Buttons::ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::ok_cancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
      break;
    case Buttons::yes_no:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
      box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
      break;
  }
  // Lets the caller reach the box while exec runs, for example to reject it.
  if (open) *open = &box;
  const int clicked = box.exec();
  // The box is a local that is about to go away, so the caller's pointer is cleared.
  if (open) *open = nullptr;
  switch (clicked) {
    case QMessageBox::Cancel:
      return Answer::cancel;
    case QMessageBox::Yes:
      return Answer::yes;
    case QMessageBox::No:
      return Answer::no;
    case QMessageBox::Ok:
      return Answer::ok;
    default:
      // Closed with Escape or the title bar: the box's own way out.
      return m.buttons == Buttons::ok       ? Answer::ok
             : m.buttons == Buttons::yes_no ? Answer::no
                                            : Answer::cancel;
  }
}

// Turning the mode on or off discards every queued answer.
void MessageBox::setScripted(bool on) {
  scripted_ = on;
  answers_.clear();
}
void MessageBox::setNextAnswer(Answer a) { answers_.push_back(a); }
const std::vector<Message>& MessageBox::log() { return log_; }
void MessageBox::clearLog() { log_.clear(); }
void MessageBox::setObserver(std::function<void(const Message&)> observer) {
  observer_ = std::move(observer);
}

}  // namespace kestro::gui
