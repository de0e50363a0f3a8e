#pragma once
// The windows' side of the updater's Person: boxes, the waiting window's
// panel, the busy pointer. Callable from the installation thread: every call
// is carried over to the GUI thread in order, and a box waits for its answer.
#include <QPointer>
#include <QWidget>

#include "updater/person.h"

namespace pmsi::setup {

class FAttente;

class QtPerson : public updater::Person {
 public:
  explicit QtPerson(FAttente* waiting) : waiting_(waiting) {}
  // The window that owns the boxes from now on.
  void setDialogParent(QWidget* parent) { parent_ = parent; }

  updater::Answer ask(const updater::Box& box) override;
  void panel(const std::string& text) override;
  void problem(const std::string& text) override;
  void finish(const std::string& msg_fin) override;
  void busy(bool on) override;

 private:
  FAttente* waiting_;
  QPointer<QWidget> parent_;
  bool busy_ = false;  // GUI thread only
};

}  // namespace pmsi::setup
