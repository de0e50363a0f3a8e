#include "setup_windows.h"

namespace pmsi::setup {

SetupWindows::SetupWindows(updater::InstallerConfig config, updater::Starter& starter, bool another_instance)
    : fattente_(std::make_unique<FAttente>()),
      person_(fattente_.get()),
      core_(std::move(config), person_, starter) {
  connect(fattente_.get(), &FAttente::done, this, &SetupWindows::finished);
  if (!core_.start(another_instance)) return;
  fprinc_ = std::make_unique<Fprinc>(core_);
  person_.setDialogParent(fprinc_.get());
  connect(fprinc_.get(), &Fprinc::installRequested, this, &SetupWindows::install);
  connect(fprinc_.get(), &Fprinc::quitRequested, this, &SetupWindows::finished);
}

SetupWindows::~SetupWindows() {
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

void SetupWindows::show() {
  if (fprinc_) fprinc_->show();
}

void SetupWindows::install(const QString& folder) {
  if (worker_) return;
  fprinc_->showMinimized();
  fprinc_->hide();
  person_.setDialogParent(fattente_.get());
  fattente_->show();
  worker_ = QThread::create([this, dir = folder.toStdString()] { core_.install(dir); });
  worker_->start();
}

}  // namespace pmsi::setup
