#pragma once
// The main window "traitement": the files and the period of a launch, the
// "Lancer " button, the viewing and export menus. It holds no logic: the
// front-end library decides, and talks back through the Ui this window
// implements. A launch runs on a thread of its own; the window stays live.
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>

#include "kestro/export.h"
#include "kestro/frontend.h"
#include "kestro/platform.h"
#include "kestro/ui.h"
#include "qt_common/busy_pointer.h"

namespace Ui {
class LaunchWindow;
}
class QLineEdit;
class QMessageBox;
class QThread;

namespace kestro::gui {

class BilanWindow;
class ExportWindow;
class GuideWindow;
namespace detail {
class RunStatus;
}

// Asked when the window is closed while a launch runs.
inline constexpr char kRunningQuestion[] = "Un traitement est en cours. Quitter quand il sera terminé ?";

class LaunchWindow : public QMainWindow, public kestro::Ui {
  Q_OBJECT

 public:
  // Starts the front end (the encryption library, the viewer, the working
  // directory) for the programs of program_dir.
  explicit LaunchWindow(std::string program_dir, Processes& processes = system_processes(),
                        QWidget* parent = nullptr);
  ~LaunchWindow() override;

  Frontend& frontend() { return frontend_; }
  // The export's state lives as long as the program, across export windows.
  Export& exporter() { return exporter_; }
  // A launch is running.
  bool running() const { return thread_ != nullptr; }
  // The export window while it is open, else nullptr.
  ExportWindow* exportWindow() const;
  // The Bilan window while it is open, else nullptr.
  BilanWindow* bilanWindow() const;
  // The guide's window while it is open, else nullptr.
  GuideWindow* guideWindow() const;
  // The export window's run began or ended: one run at a time.
  void exportRunChanged(bool on);

  // kestro::Ui, callable from the launch thread.
  pmsi::Answer ask(const pmsi::Message& m) override;
  std::string choose_file(const pmsi::FileChoice& d) override;
  void status(const std::string& text) override;
  void busy(bool on) override;
  void focus(Control c) override;
  void show_file(const std::string& path) override;
  void progress(const Progress& p) override;

 signals:
  void launchFinished(kestro::LaunchEnd end);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void useHospPmsiToggled();
  void browse(Control which);
  void launch();
  void quit();
  void openExport();
  void openBilan();
  void openGuide();
  void about();
  void keepPeriod();
  void launchEnded();
  void setRunning(bool on);
  bool askQuitAfterRun();
  void quitWhenIdle();
  bool exporting() const;
  QWidget* dialogParent();
  detail::RunStatus* activeStatus();
  QLineEdit* textBox(Control c) const;

  std::unique_ptr<::Ui::LaunchWindow> form_;
  Frontend frontend_;
  Export exporter_;
  QPointer<ExportWindow> export_;
  QPointer<BilanWindow> bilan_;
  QPointer<GuideWindow> guide_;
  // The launch started the grouper: its end opens the Bilan.
  std::atomic<bool> grouper_started_{false};
  detail::RunStatus* status_ = nullptr;
  // The quit question while it is up.
  QPointer<QMessageBox> quit_question_;

  QThread* thread_ = nullptr;
  LaunchEnd end_ = LaunchEnd::completed;
  pmsi::qt::BusyPointer busy_pointer_;
  bool pending_focus_ = false;
  bool placed_ = false;
  Control focus_target_ = Control::rhs;
  enum class AfterRun { stay, close, quit } after_run_ = AfterRun::stay;
};

}  // namespace kestro::gui
