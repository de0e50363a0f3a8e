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
  void setText(const QString& text);
  // fraction in 0..1, or below 0 when unknown.
  void setProgress(double fraction);

 private:
  void tick();

  QLabel* step_;
  QProgressBar* bar_;
  QLabel* elapsed_;
  QTimer* clock_;
  QElapsedTimer timer_;
};

}  // namespace kestro::gui::detail
