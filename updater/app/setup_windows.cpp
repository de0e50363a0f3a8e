/*
 * Builds the waiting window, the person and the Installer, in that member order, because each one
 * uses the one before it. When start() passes, it creates the folder window. Choosing a folder
 * there moves the installation onto a worker thread while the waiting window stays shown.
 */
#include "setup_windows.h"

namespace pmsi::setup {

SetupWindows::SetupWindows(updater::InstallerConfig config, updater::Starter& starter, bool another_instance)
    : wait_window_(std::make_unique<WaitWindow>()),
      person_(wait_window_.get()),
      core_(std::move(config), person_, starter) {
  connect(wait_window_.get(), &WaitWindow::done, this, &SetupWindows::finished);
  // When start() fails, no folder window is made, so started() stays false.
  if (!core_.start(another_instance)) return;
  folder_window_ = std::make_unique<FolderWindow>(core_);
  person_.setDialogParent(folder_window_.get());
  connect(folder_window_.get(), &FolderWindow::installRequested, this, &SetupWindows::install);
  connect(folder_window_.get(), &FolderWindow::quitRequested, this, &SetupWindows::finished);
}

SetupWindows::~SetupWindows() {
  // Waits for the installation thread here, before core_ and the windows it uses are destroyed.
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

void SetupWindows::show() {
  if (folder_window_) folder_window_->show();
}

void SetupWindows::install(const QString& folder) {
  // Only one installation can run; a second request is ignored.
  if (worker_) return;
  folder_window_->showMinimized();
  folder_window_->hide();
  // Boxes raised during the installation belong to the waiting window, since the folder window is
  // now hidden.
  person_.setDialogParent(wait_window_.get());
  wait_window_->show();
  worker_ = QThread::create([this, dir = folder.toStdString()] { core_.install(dir); });
  worker_->start();
}

}  // namespace pmsi::setup
