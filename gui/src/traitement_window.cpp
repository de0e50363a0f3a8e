#include "gui/traitement_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <exception>

#include "gui/export_window.h"
#include "gui/file_dialog.h"
#include "gui/message_box.h"
#include "gui_thread.h"
#include "ui_traitement_window.h"
#include "window_style.h"

namespace kestro::gui {

using detail::blocking_on;
using detail::queued_on;

namespace {
// Client area of 8940 by 4695 twips, the status bar included.
constexpr int kClientWidth = 596;
constexpr int kClientHeight = 313;
}  // namespace

TraitementWindow::TraitementWindow(std::string program_dir, Processes& processes, QWidget* parent)
    : QMainWindow(parent),
      form_(std::make_unique<::Ui::TraitementWindow>()),
      frontend_(std::move(program_dir), *this, processes) {
  form_->setupUi(this);
  detail::paint_client(form_->client);
  detail::heading_font(form_->Label2, false);
  detail::program_picture(form_->Picture1);
  setWindowIcon(form_->Picture1->pixmap());

  step_ = new QLabel(this);
  step_->setObjectName(QStringLiteral("step"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setMaximumWidth(160);
  bar_->setMaximumHeight(16);
  bar_->setFormat(QStringLiteral("%p %"));
  bar_->hide();
  elapsed_label_ = new QLabel(this);
  elapsed_label_->setObjectName(QStringLiteral("elapsed"));
  elapsed_label_->hide();
  form_->comment->addWidget(step_, 1);
  form_->comment->addPermanentWidget(bar_);
  form_->comment->addPermanentWidget(elapsed_label_);
  form_->comment->setSizeGripEnabled(false);
  clock_ = new QTimer(this);
  clock_->setInterval(500);
  connect(clock_, &QTimer::timeout, this, &TraitementWindow::updateElapsed);

  const int status_height = form_->comment->sizeHint().height();
  form_->client->setFixedSize(kClientWidth, kClientHeight - status_height);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(form_->Check1, &QCheckBox::toggled, this, &TraitementWindow::Check1_Click);
  connect(form_->Command1, &QPushButton::clicked, this, [this] { browse(Control::txtRHS); });
  connect(form_->Command5, &QPushButton::clicked, this, [this] { browse(Control::txtAnohosp); });
  connect(form_->Command2, &QPushButton::clicked, this, [this] { browse(Control::txtHospmsi); });
  for (QLineEdit* box : {form_->txtRHS, form_->txtAnohosp, form_->txtHospmsi}) box->installEventFilter(this);
  connect(form_->Command3, &QPushButton::clicked, this, &TraitementWindow::Command3_Click);
  connect(form_->Command4, &QPushButton::clicked, this, &QWidget::close);
  connect(form_->mnuquit, &QAction::triggered, this, &TraitementWindow::mnuquit_Click);
  connect(form_->mnuenv, &QAction::triggered, this, &TraitementWindow::mnuenv_Click);
  const std::pair<QAction*, ViewEntry> entries[] = {
      {form_->mnuexp_genlog, ViewEntry::genlog}, {form_->mnfmterr, ViewEntry::fmterr},
      {form_->mnuseq, ViewEntry::seq},           {form_->mnuex_diff, ViewEntry::diff},
      {form_->mnuexp_logch, ViewEntry::logch},   {form_->mnuex_errch, ViewEntry::errch}};
  for (const auto& [action, entry] : entries)
    connect(action, &QAction::triggered, this, [this, e = entry] { frontend_.view(e); });

  // Form_Initialize and Form_Load.
  frontend_.start();
  form_->Label2->setText(QString::fromUtf8(kVersionLabel));
  detail::fit_width(form_->Label2);
  form_->Check1->setChecked(true);
  form_->Frame1->setEnabled(true);
  for (const char* semester : kSemesters) form_->Combo2->addItem(QString::fromUtf8(semester));
  for (const char* year : kYears) form_->Combo3->addItem(QString::fromUtf8(year));
  form_->Combo3->setCurrentIndex(kDefaultYearIndex);
  form_->Combo2->setCurrentIndex(kDefaultSemesterIndex);
}

TraitementWindow::~TraitementWindow() {
  // Closing is refused while a launch runs; this only guards a forced end.
  // The run may be waiting for an answer from this thread: keep serving it.
  while (thread_ && !thread_->wait(50)) QCoreApplication::processEvents();
  delete thread_;
  setBusyPointer(false);
}

ExportWindow* TraitementWindow::exportWindow() const { return export_.data(); }

void TraitementWindow::Check1_Click() {
  const bool on = form_->Check1->isChecked();
  form_->Frame1->setEnabled(on);
  form_->txtHospmsi->setEnabled(on);
  form_->Command2->setEnabled(on);
  form_->txtHosppmsi->setEnabled(on);
}

QLineEdit* TraitementWindow::textBox(Control c) const {
  switch (c) {
    case Control::txtRHS:
      return form_->txtRHS;
    case Control::txtAnohosp:
      return form_->txtAnohosp;
    case Control::txtHospmsi:
      return form_->txtHospmsi;
    case Control::fichrha:
      break;
  }
  return nullptr;
}

void TraitementWindow::browse(Control which) {
  if (running()) return;
  frontend_.browse(which);
  const WindowState& s = frontend_.state();
  const std::string& name = which == Control::txtRHS       ? s.txtRHS
                            : which == Control::txtAnohosp ? s.txtAnohosp
                                                           : s.txtHospmsi;
  textBox(which)->setText(QString::fromStdString(name));
}

bool TraitementWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (Control c : {Control::txtRHS, Control::txtAnohosp, Control::txtHospmsi}) {
      if (watched == textBox(c)) {
        browse(c);
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TraitementWindow::Command3_Click() {
  if (running()) return;
  WindowState& s = frontend_.state();
  s.txtRHS = form_->txtRHS->text().toStdString();
  s.txtAnohosp = form_->txtAnohosp->text().toStdString();
  s.txtHospmsi = form_->txtHospmsi->text().toStdString();
  s.check1 = form_->Check1->isChecked();
  s.semester_index = form_->Combo2->currentIndex();
  s.year_index = form_->Combo3->currentIndex();

  setRunning(true);
  thread_ = QThread::create([this] {
    try {
      end_ = frontend_.lancer();
    } catch (const std::exception& e) {
      end_ = LaunchEnd::aborted;
      message({std::string("Erreur interne : ") + e.what(), kTitle, Icon::stop, Buttons::ok});
    }
  });
  connect(thread_, &QThread::finished, this, &TraitementWindow::launchEnded);
  thread_->start();
}

void TraitementWindow::launchEnded() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  setBusyPointer(false);
  setRunning(false);
  emit launchFinished(end_);
  if (after_run_ == AfterRun::quit) {
    QApplication::quit();
  } else if (after_run_ == AfterRun::close) {
    after_run_ = AfterRun::stay;
    close();
  }
}

// While a launch runs nothing can start a second one, change its inputs or
// read the state it is writing (the viewing menu, the export).
void TraitementWindow::setRunning(bool on) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{form_->Command3, form_->Command1, form_->Command5, form_->txtRHS,
                                       form_->txtAnohosp, form_->Combo2, form_->Combo3, form_->Check1})
    w->setEnabled(!on);
  form_->mnuenv->setEnabled(!on);
  form_->mnuex_vis->setEnabled(!on);
  if (on) {
    Check1_Click();
    form_->Frame1->setEnabled(false);
    step_->clear();
    bar_->setRange(0, 0);
    bar_->show();
    elapsed_.start();
    updateElapsed();
    elapsed_label_->show();
    clock_->start();
  } else {
    Check1_Click();
    clock_->stop();
    bar_->hide();
    elapsed_label_->hide();
    if (pending_focus_) {
      pending_focus_ = false;
      if (QLineEdit* box = textBox(focus_target_)) box->setFocus();
    }
  }
}

void TraitementWindow::updateElapsed() {
  const qint64 seconds = elapsed_.elapsed() / 1000;
  elapsed_label_->setText(QStringLiteral("%1:%2")
                              .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void TraitementWindow::setBusyPointer(bool on) {
  if (on == busy_pointer_) return;
  busy_pointer_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool TraitementWindow::askQuitAfterRun() {
  return MessageBox::show(this, {kRunningQuestion, kTitle, Icon::question, Buttons::yes_no}) == Answer::yes;
}

void TraitementWindow::closeEvent(QCloseEvent* event) {
  if (!running()) {
    event->accept();
    return;
  }
  event->ignore();
  if (after_run_ == AfterRun::stay && askQuitAfterRun()) after_run_ = AfterRun::close;
}

void TraitementWindow::mnuquit_Click() {
  if (!running()) {
    QApplication::quit();
    return;
  }
  if (after_run_ != AfterRun::quit && askQuitAfterRun()) after_run_ = AfterRun::quit;
}

void TraitementWindow::mnuenv_Click() {
  if (!export_) {
    export_ = new ExportWindow(frontend_, this);
    export_->setAttribute(Qt::WA_DeleteOnClose);
  }
  export_->show();
  export_->raise();
  export_->activateWindow();
}

// kestro::Ui

Answer TraitementWindow::message(const Message& m) {
  return blocking_on(this, [this, &m] { return MessageBox::show(this, m); });
}

std::string TraitementWindow::choose_file(const kestro::FileDialog& d) {
  return blocking_on(this, [this, &d] { return FileDialog::open(this, d); });
}

void TraitementWindow::status(const std::string& text) {
  queued_on(this, [this, t = QString::fromStdString(text)] { step_->setText(t); });
}

void TraitementWindow::busy(bool on) {
  queued_on(this, [this, on] { setBusyPointer(on); });
}

void TraitementWindow::focus(Control c) {
  blocking_on(this, [this, c] {
    if (c == Control::fichrha) {
      if (export_) export_->focusFichrha();
      return;
    }
    if (running()) {
      // The boxes are disabled until the launch ends.
      pending_focus_ = true;
      focus_target_ = c;
    } else if (QLineEdit* box = textBox(c)) {
      box->setFocus();
    }
  });
}

void TraitementWindow::show_file(const std::string& path) {
  // Not waited for, and no window work: right from the launch's thread.
  frontend_.start_viewer(path);
}

void TraitementWindow::progress(const Progress& p) {
  queued_on(this, [this, fraction = p.fraction] {
    if (!running()) return;
    if (fraction >= 0) {
      bar_->setRange(0, 1000);
      bar_->setValue(static_cast<int>(fraction * 1000));
    } else {
      bar_->setRange(0, 0);
    }
    updateElapsed();
  });
}

}  // namespace kestro::gui
