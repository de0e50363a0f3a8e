#pragma once
// Setup with its windows: both windows are created at start and only the
// directory window is shown; the installation runs on a thread of its own so
// that the waiting window keeps painting.
#include <QObject>
#include <QThread>
#include <memory>

#include "wait_window.h"
#include "folder_window.h"
#include "qt_person.h"
#include "updater/installer.h"

namespace pmsi::setup {

class SetupWindows : public QObject {
  Q_OBJECT

 public:
  SetupWindows(updater::InstallerConfig config, updater::Starter& starter, bool another_instance);
  ~SetupWindows() override;

  // False when another instance runs: the program ends at once.
  bool started() const { return folder_window_ != nullptr; }
  void show();

  FolderWindow* folderWindow() const { return folder_window_.get(); }
  WaitWindow* waitWindow() const { return wait_window_.get(); }

 signals:
  void finished();  // the program ends

 private:
  void install(const QString& folder);

  std::unique_ptr<WaitWindow> wait_window_;
  QtPerson person_;
  updater::Installer core_;
  std::unique_ptr<FolderWindow> folder_window_;
  QThread* worker_ = nullptr;
};

}  // namespace pmsi::setup
