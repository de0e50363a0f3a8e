#pragma once
// Setup with its windows: both windows are created at start and only the
// directory window is shown; the installation runs on a thread of its own so
// that the waiting window keeps painting.
#include <QObject>
#include <QThread>
#include <memory>

#include "fattente.h"
#include "fprinc.h"
#include "qt_person.h"
#include "updater/installer.h"

namespace pmsi::setup {

class SetupWindows : public QObject {
  Q_OBJECT

 public:
  SetupWindows(updater::InstallerConfig config, updater::Starter& starter, bool another_instance);
  ~SetupWindows() override;

  // False when another instance runs: the program ends at once.
  bool started() const { return fprinc_ != nullptr; }
  void show();

  Fprinc* fprinc() const { return fprinc_.get(); }
  FAttente* fattente() const { return fattente_.get(); }

 signals:
  void finished();  // the program ends

 private:
  void install(const QString& folder);

  std::unique_ptr<FAttente> fattente_;
  QtPerson person_;
  updater::Installer core_;
  std::unique_ptr<Fprinc> fprinc_;
  QThread* worker_ = nullptr;
};

}  // namespace pmsi::setup
