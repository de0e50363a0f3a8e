#include "qt_common/busy_pointer.h"

#include <QApplication>

namespace pmsi::qt {

void BusyPointer::set(bool on) {
  if (on == on_) return;
  on_ = on;
  // Qt stacks override cursors: one push per holder, one pop.
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace pmsi::qt
