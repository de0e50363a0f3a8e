#pragma once
// The windows' side of the updater's person: boxes, the waiting window's
// panel, the busy pointer. Callable from the installation thread: every call
// is carried over to the GUI thread in order, and a box waits for its answer.
#include <QPointer>
#include <QWidget>

#include "qt_common/busy_pointer.h"
#include "updater/person.h"

namespace pmsi::setup {

class WaitWindow;

class QtPerson : public updater::InstallPerson {
 public:
  explicit QtPerson(WaitWindow* waiting) : waiting_(waiting) {}
  // The window that owns the boxes from now on.
  void setDialogParent(QWidget* parent) { parent_ = parent; }

  Answer ask(const Message& box) override;
  void status(const std::string& text) override;
  void problem(const std::string& text) override;
  void finish(const std::string& msg_fin) override;
  void busy(bool on) override;

 private:
  WaitWindow* waiting_;
  QPointer<QWidget> parent_;
  qt::BusyPointer busy_;  // GUI thread only
};

}  // namespace pmsi::setup
