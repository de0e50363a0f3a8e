/*
 * Routes every box through one static function that tests can script. show() first records each
 * box in shown_. If a scripted answer is queued in next_, it pops and returns that answer without
 * displaying anything. Otherwise it runs a modal QMessageBox with French buttons. clearShown()
 * empties both queues.
 */
#include "message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace pmsi::setup {

std::deque<updater::Answer> MessageBox::next_;
std::vector<updater::Box> MessageBox::shown_;

updater::Answer MessageBox::show(QWidget* parent, const updater::Box& box) {
  // The box is recorded before the scripted check, so shown() also lists boxes that were answered
  // without being displayed.
  shown_.push_back(box);
  if (!next_.empty()) {
    updater::Answer a = next_.front();
    next_.pop_front();
    return a;
  }
  QMessageBox mb(box.icon == updater::Icon::question ? QMessageBox::Question : QMessageBox::Information,
                 QString::fromStdString(box.title), QString::fromStdString(box.text), QMessageBox::NoButton,
                 parent);
  mb.setTextFormat(Qt::PlainText);
  if (box.buttons == updater::Buttons::ok) {
    QPushButton* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    mb.setDefaultButton(ok);
    mb.setEscapeButton(ok);
    mb.exec();
    return updater::Answer::ok;
  }
  QPushButton* yes = mb.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
  QPushButton* no = mb.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
  mb.setDefaultButton(yes);
  // Escape or closing the box counts as "Non".
  mb.setEscapeButton(no);
  mb.exec();
  // Any way out other than "Oui" is read as no.
  return mb.clickedButton() == yes ? updater::Answer::yes : updater::Answer::no;
}

void MessageBox::setNextAnswer(updater::Answer answer) { next_.push_back(answer); }

const std::vector<updater::Box>& MessageBox::shown() { return shown_; }

void MessageBox::clearShown() {
  shown_.clear();
  next_.clear();
}

}  // namespace pmsi::setup
