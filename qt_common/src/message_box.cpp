/*
 * Turns the program's Message into a modal QMessageBox, or in scripted mode into queued answers.
 * Every request is logged and passed to the observer first, so tests see scripted boxes too. A
 * live box gets its button words from answer_word, its default from first_button and its escape
 * from way_out. Any close that matches no standard button maps back to way_out. The open pointer
 * lets the caller reach the box while exec() runs.
 */
#include "qt_common/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace pmsi::qt {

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
  // Icon::none, and any value the cases do not match, give no icon.
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton qt_button(Answer a) {
  switch (a) {
    case Answer::cancel:
      return QMessageBox::Cancel;
    case Answer::yes:
      return QMessageBox::Yes;
    case Answer::no:
      return QMessageBox::No;
    case Answer::ok:
      break;
  }
  // Answer::ok, and any unmatched value, fall back to Ok.
  return QMessageBox::Ok;
}

// The system writes its line breaks as CR LF.
QString box_text(const std::string& text) {
  QString s = QString::fromStdString(text);
  // Only the pair is replaced: "a\r\nb" becomes "a\nb", and a lone "\r" stays.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return s;
}

}  // namespace

Answer MessageBox::show(QWidget* parent, const Message& m, QPointer<QMessageBox>* open) {
  log_.push_back(m);
  if (observer_) observer_(m);
  if (scripted_) {
    // An empty queue gives the same answer the live box has as its default.
    if (answers_.empty()) return first_button(m.buttons);
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }

  QMessageBox box(qt_icon(m.icon), QString::fromStdString(m.title), box_text(m.text), QMessageBox::NoButton,
                  parent);
  // File names and file contents are shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  switch (m.buttons) {
    case Buttons::ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::ok_cancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::yes_no:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
  }
  // button() gives null for buttons the box does not have, so only the buttons shown are renamed.
  for (Answer a : {Answer::ok, Answer::cancel, Answer::yes, Answer::no})
    if (QAbstractButton* b = box.button(qt_button(a))) b->setText(QString::fromUtf8(answer_word(a)));
  box.setDefaultButton(qt_button(first_button(m.buttons)));
  box.setEscapeButton(box.button(qt_button(way_out(m.buttons))));
  if (open) *open = &box;
  const int clicked = box.exec();
  // Reset right after exec, before the box on the stack goes out of scope.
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
      // Closed otherwise (the title bar, reject()): the box's own way out.
      return way_out(m.buttons);
  }
}

// Switching the mode either way drops the queued answers, while the log and the observer stay.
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

}  // namespace pmsi::qt
