#pragma once
// The status bar of a window while a run goes on: the step's text as the
// library writes it, a progress bar (measured when the library knows how far
// it is, moving otherwise) and the time elapsed.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace kestro::gui::detail {

class RunStatus : public QObject {
 public:
  explicit RunStatus(QStatusBar* bar);

  void start();
  // The step's text stays once the run is over.
  void stop();
  // The run waits for the person (a box it raised): nothing moves meanwhile.
  // The time stays on what it reached and the bar leaves, until the run's
  // next report (setText, setProgress) or resume(). A run often ends on such
  // a box, the closing message: then stop() follows without a resume, and no
  // bar comes back for an instant in between.
  void hold();
  void resume();
  void setText(const QString& text);
  // fraction in 0..1, or below 0 when unknown.
  void setProgress(double fraction);

 private:
  void tick();

  bool held_ = false;

  QLabel* step_;
  QProgressBar* bar_;
  QLabel* elapsed_;
  QTimer* clock_;
  QElapsedTimer timer_;
};

}  // namespace kestro::gui::detail
