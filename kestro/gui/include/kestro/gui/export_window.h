#pragma once
// The export window "export": the RHA file to send, where to write the
// archive, "Lancer" and its own viewing menu. Modeless and single: the main
// window creates it on "Envoi Tutelle" and shows the same one until it is
// closed; a closed window is gone, and the next one starts with an empty
// file field. The export runs on a thread of its own; the window stays live.
#include <QMainWindow>
#include <memory>

#include "kestro/export.h"

namespace Ui {
class ExportWindow;
}
class QThread;

namespace kestro::gui {

class LaunchWindow;
namespace detail {
class RunStatus;
}

inline constexpr char kDestinationTitle[] = "Choix du dossier de destination";

class ExportWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The export's state and its talk with the person are the main window's.
  explicit ExportWindow(LaunchWindow& main);
  ~ExportWindow() override;

  bool running() const { return thread_ != nullptr; }
  void focusRhaEdit();
  detail::RunStatus* runStatus() { return status_; }
  // A launch of the main window is running: no export meanwhile.
  void setLaunchRunning(bool on);

 signals:
  void exportFinished(kestro::ExportEnd end);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void browseRha();
  void launchExport();
  void exportEnded();
  void setRunning(bool on);
  void chooseDestination();
  void toState();

  std::unique_ptr<::Ui::ExportWindow> form_;
  LaunchWindow& main_;
  Export& export_;
  detail::RunStatus* status_ = nullptr;
  QThread* thread_ = nullptr;
  ExportEnd end_ = ExportEnd::done;
  bool launch_running_ = false;
  bool pending_focus_ = false;
  bool placed_ = false;
  bool close_after_run_ = false;
};

}  // namespace kestro::gui
