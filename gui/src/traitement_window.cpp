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
#include <QMessageBox>
#include <QThread>

#include "gui/export_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/gui_thread.h"
#include "qt_common/message_box.h"
#include "run_status.h"
#include "ui_traitement_window.h"
#include "window_style.h"

namespace kestro::gui {

using pmsi::qt::blocking_on;
using pmsi::qt::queued_on;

namespace {
// Client area of 8940 by 4695 twips, the status bar included.
constexpr int kClientWidth = 596;
constexpr int kClientHeight = 313;
}  // namespace

TraitementWindow::TraitementWindow(std::string program_dir, Processes& processes, QWidget* parent)
    : QMainWindow(parent),
      form_(std::make_unique<::Ui::TraitementWindow>()),
      frontend_(std::move(program_dir), *this, processes),
      exporter_(frontend_) {
  form_->setupUi(this);
  detail::paint_client(form_->client);
  detail::heading_font(form_->Label2, false);
  detail::program_picture(form_->Picture1);
  setWindowIcon(form_->Picture1->pixmap());

  status_ = new detail::RunStatus(form_->comment);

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
  busy_pointer_.set(false);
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
  thread_ = QThread::create([this] { end_ = frontend_.lancer(); });
  connect(thread_, &QThread::finished, this, &TraitementWindow::launchEnded);
  thread_->start();
}

void TraitementWindow::launchEnded() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  busy_pointer_.set(false);
  setRunning(false);
  emit launchFinished(end_);
  if (after_run_ == AfterRun::close) {
    after_run_ = AfterRun::stay;
    close();
  }
  quitWhenIdle();
}

// While a launch runs nothing can start a second one, change its inputs or
// read the state it is writing (the viewing menu, the export).
void TraitementWindow::setRunning(bool on) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{form_->Command1, form_->Command5, form_->txtRHS, form_->txtAnohosp,
                                       form_->Combo2, form_->Combo3, form_->Check1})
    w->setEnabled(!on);
  form_->Command3->setEnabled(!on && !exporting());
  form_->mnuenv->setEnabled(!on);
  form_->mnuex_vis->setEnabled(!on);
  Check1_Click();
  if (on) {
    form_->Frame1->setEnabled(false);
    status_->start();
  } else {
    status_->stop();
    if (pending_focus_) {
      pending_focus_ = false;
      if (QLineEdit* box = textBox(focus_target_)) box->setFocus();
    }
  }
  if (export_) export_->setLaunchRunning(on);
}

// The export and a launch share the working directory: one run at a time.
void TraitementWindow::exportRunChanged(bool on) {
  form_->Command3->setEnabled(!on && !running());
  if (!on) quitWhenIdle();
}

bool TraitementWindow::exporting() const { return export_ && export_->running(); }

bool TraitementWindow::askQuitAfterRun() {
  const pmsi::Answer a = pmsi::qt::MessageBox::show(
      this, {kRunningQuestion, kTitle, pmsi::Icon::question, pmsi::Buttons::yes_no}, &quit_question_);
  // Once the run is over the question has no object: whatever the answer,
  // the program stays open.
  return a == pmsi::Answer::yes && (running() || exporting());
}

void TraitementWindow::quitWhenIdle() {
  if (running() || exporting()) return;
  if (after_run_ == AfterRun::quit) {
    QApplication::quit();
    return;
  }
  // The question asks about a run that has just ended: it goes, unanswered,
  // and leaves the window ready for the next launch.
  if (quit_question_) quit_question_->reject();
}

// The export window may stay open and go on without this one.
void TraitementWindow::closeEvent(QCloseEvent* event) {
  if (!running()) {
    event->accept();
    return;
  }
  event->ignore();
  // Closing waits for the launch alone: an answer given once it has ended
  // (an export may still run) closes nothing later.
  if (after_run_ == AfterRun::stay && askQuitAfterRun() && running()) after_run_ = AfterRun::close;
}

void TraitementWindow::mnuquit_Click() {
  if (!running() && !exporting()) {
    QApplication::quit();
    return;
  }
  if (after_run_ != AfterRun::quit && askQuitAfterRun()) after_run_ = AfterRun::quit;
}

void TraitementWindow::mnuenv_Click() {
  if (!export_) {
    export_ = new ExportWindow(*this);
    export_->setAttribute(Qt::WA_DeleteOnClose);
  }
  export_->show();
  export_->raise();
  export_->activateWindow();
}

// kestro::Ui. The export talks through the same interface: while the export
// window is in front or running, the boxes and dialogs are its own and the
// progress goes to its status bar.

QWidget* TraitementWindow::dialogParent() {
  if (export_ && (export_->running() || export_->isActiveWindow())) return export_;
  return this;
}

detail::RunStatus* TraitementWindow::activeStatus() { return exporting() ? export_->runStatus() : status_; }

pmsi::Answer TraitementWindow::ask(const pmsi::Message& m) {
  // A box of the launch holds it until the person answers, the closing
  // message included: the status bar stops meanwhile rather than show work
  // that is not going on.
  const bool from_launch = QThread::currentThread() == thread_;
  return blocking_on(this, [this, &m, from_launch] {
    if (from_launch) status_->hold();
    return pmsi::qt::MessageBox::show(dialogParent(), m);
  });
}

std::string TraitementWindow::choose_file(const pmsi::FileChoice& d) {
  return blocking_on(this, [this, &d] { return pmsi::qt::FileDialog::open(dialogParent(), d); });
}

void TraitementWindow::status(const std::string& text) {
  queued_on(this, [this, t = QString::fromStdString(text)] { activeStatus()->setText(t); });
}

void TraitementWindow::busy(bool on) {
  queued_on(this, [this, on] { busy_pointer_.set(on); });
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
  // Not waited for, and no window work: right from the run's thread.
  frontend_.start_viewer(path);
}

void TraitementWindow::progress(const Progress& p) {
  queued_on(this, [this, fraction = p.fraction] {
    if (running() || exporting()) activeStatus()->setProgress(fraction);
  });
}

}  // namespace kestro::gui
