/*
 * Drives three widgets added to the given status bar for a run: a step label, a progress bar and
 * an elapsed-time label. start() resets and shows them, and a half-second timer calls tick() to
 * refresh the time. hold() freezes the time and hides the bar, and each report through setText or
 * setProgress first resumes. held_ makes hold and resume act once per pause.
 */
#include "run_status.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace kestro::gui::detail {

RunStatus::RunStatus(QStatusBar* bar)
    : QObject(bar),
      step_(new QLabel(bar)),
      bar_(new QProgressBar(bar)),
      elapsed_(new QLabel(bar)),
      clock_(new QTimer(this)) {
  step_->setObjectName(QStringLiteral("step"));
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setMaximumWidth(160);
  bar_->setMaximumHeight(16);
  bar_->setFormat(QStringLiteral("%p %"));
  bar_->hide();
  elapsed_->setObjectName(QStringLiteral("elapsed"));
  elapsed_->hide();
  clock_->setObjectName(QStringLiteral("clock"));
  bar->addWidget(step_, 1);
  bar->addPermanentWidget(bar_);
  bar->addPermanentWidget(elapsed_);
  bar->setSizeGripEnabled(false);
  clock_->setInterval(500);
  connect(clock_, &QTimer::timeout, this, &RunStatus::tick);
}

void RunStatus::start() {
  held_ = false;
  step_->clear();
  // A 0..0 range makes the bar move without a measure until setProgress gives a fraction.
  bar_->setRange(0, 0);
  bar_->show();
  timer_.start();
  // Ticking before the timer starts makes the label read 00:00 at once, not after the first 500
  // ms.
  tick();
  elapsed_->show();
  clock_->start();
}

void RunStatus::stop() {
  held_ = false;
  clock_->stop();
  bar_->hide();
  elapsed_->hide();
}

void RunStatus::hold() {
  // Acts only while the clock runs, so a box raised after stop() sets no hold and a later report
  // cannot bring the bar back.
  if (held_ || !clock_->isActive()) return;
  held_ = true;
  // Ticking before the clock stops freezes the time reached now, not the time of the last
  // half-second tick.
  tick();
  clock_->stop();
  bar_->hide();
}

void RunStatus::resume() {
  if (!held_) return;
  held_ = false;
  bar_->show();
  tick();
  clock_->start();
}

void RunStatus::setText(const QString& text) {
  resume();
  step_->setText(text);
}

void RunStatus::setProgress(double fraction) {
  resume();
  if (fraction >= 0) {
    bar_->setRange(0, 1000);
    // Example: 0.25 gives 250 of 1000, which the "%p %" format shows as 25 %.
    bar_->setValue(static_cast<int>(fraction * 1000));
  } else {
    bar_->setRange(0, 0);
  }
  tick();
}

void RunStatus::tick() {
  // Before the first start() the elapsed timer is not running, so the label is left alone.
  if (!timer_.isValid()) return;
  // Example: 125 s gives "02:05". Minutes never wrap into hours, so 3725 s reads "62:05".
  const qint64 seconds = timer_.elapsed() / 1000;
  elapsed_->setText(QStringLiteral("%1:%2")
                        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

}  // namespace kestro::gui::detail
