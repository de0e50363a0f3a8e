#include "kestro/gui/launch_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>

#include "common/paths.h"
#include "common/version.h"
#include "kestro/bilan.h"
#include "kestro/gui/bilan_window.h"
#include "kestro/gui/export_window.h"
#include "kestro/gui/guide_window.h"
#include "kestro/gui/habits.h"
#include "kestro/texts.h"
#include "qt_common/file_dialog.h"
#include "qt_common/gui_thread.h"
#include "qt_common/message_box.h"
#include "run_status.h"
#include "ui_launch_window.h"
#include "window_style.h"

namespace kestro::gui {

using pmsi::qt::blocking_on;
using pmsi::qt::queued_on;

namespace {
// The client area in pixels, the status bar included: the size every
// control of the form was placed for.
constexpr int kClientWidth = 596;
constexpr int kClientHeight = 313;

// What the window keeps in the person's settings.
constexpr char kPlace[] = "traitement";
const QString kSemesterHabit = QStringLiteral("periode/semestre");  // 1 or 2
const QString kYearHabit = QStringLiteral("periode/annee");         // as the list shows it
}  // namespace

LaunchWindow::LaunchWindow(std::string program_dir, Processes& processes, QWidget* parent)
    : QMainWindow(parent),
      form_(std::make_unique<::Ui::LaunchWindow>()),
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

  connect(form_->useHospPmsiCheck, &QCheckBox::toggled, this, &LaunchWindow::useHospPmsiToggled);
  connect(form_->browseRhsButton, &QPushButton::clicked, this, [this] { browse(Control::rhs); });
  connect(form_->browseAnoHospButton, &QPushButton::clicked, this, [this] { browse(Control::ano_hosp); });
  connect(form_->browseHospPmsiButton, &QPushButton::clicked, this, [this] { browse(Control::hosp_pmsi); });
  for (QLineEdit* box : {form_->rhsEdit, form_->anoHospEdit, form_->hospPmsiEdit})
    box->installEventFilter(this);
  connect(form_->launchButton, &QPushButton::clicked, this, &LaunchWindow::launch);
  connect(form_->quitButton, &QPushButton::clicked, this, &QWidget::close);
  connect(form_->quitAction, &QAction::triggered, this, &LaunchWindow::quit);
  // Ctrl+Q from any window of the program, as desktop programs have it.
  form_->quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  form_->quitAction->setShortcutContext(Qt::ApplicationShortcut);
  connect(form_->guideAction, &QAction::triggered, this, &LaunchWindow::openGuide);
  connect(form_->aboutAction, &QAction::triggered, this, &LaunchWindow::about);
  connect(form_->exportAction, &QAction::triggered, this, &LaunchWindow::openExport);
  connect(form_->viewBilanAction, &QAction::triggered, this, &LaunchWindow::openBilan);
  const std::pair<QAction*, ViewEntry> entries[] = {{form_->viewReportAction, ViewEntry::genlog},
                                                    {form_->viewFormatErrorsAction, ViewEntry::fmterr},
                                                    {form_->viewSequenceErrorsAction, ViewEntry::seq},
                                                    {form_->viewDifferencesAction, ViewEntry::diff},
                                                    {form_->viewChainingReportAction, ViewEntry::logch},
                                                    {form_->viewChainingErrorsAction, ViewEntry::errch}};
  for (const auto& [action, entry] : entries)
    connect(action, &QAction::triggered, this, [this, e = entry] { frontend_.view(e); });

  // Start-up: the front end, then the controls as a launch first finds them.
  frontend_.start();
  // Until the first launch: where the results will be, or why there is no place for them.
  const std::string& base_error = frontend_.work_base_error();
  status_->setText(
      QString::fromStdString(base_error.empty() ? work_folder_status(frontend_.work_dir()) : base_error));
  form_->Label2->setText(QString::fromUtf8(kVersionLabel));
  detail::fit_width(form_->Label2);
  form_->useHospPmsiCheck->setChecked(true);
  form_->hospPmsiGroup->setEnabled(true);
  for (const char* semester : kSemesters) form_->semesterCombo->addItem(QString::fromUtf8(semester));
  for (const char* year : kYears) form_->yearCombo->addItem(QString::fromUtf8(year));
  form_->yearCombo->setCurrentIndex(kDefaultYearIndex);
  form_->semesterCombo->setCurrentIndex(kDefaultSemesterIndex);
  // The period of the person's last run, when it is still in the lists.
  const int semester = habit(kSemesterHabit).toInt();
  if (semester >= 1 && semester <= form_->semesterCombo->count())
    form_->semesterCombo->setCurrentIndex(semester - 1);
  if (const int year = form_->yearCombo->findText(habit(kYearHabit)); year >= 0)
    form_->yearCombo->setCurrentIndex(year);
  connect(form_->semesterCombo, &QComboBox::currentIndexChanged, this, &LaunchWindow::keepPeriod);
  connect(form_->yearCombo, &QComboBox::currentIndexChanged, this, &LaunchWindow::keepPeriod);
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (isVisible()) keep_place(this, kPlace);
  });
}

LaunchWindow::~LaunchWindow() {
  // Closing is refused while a launch runs; this only guards a forced end.
  // The run may be waiting for an answer from this thread: keep serving it.
  while (thread_ && !thread_->wait(50)) QCoreApplication::processEvents();
  delete thread_;
  busy_pointer_.set(false);
}

ExportWindow* LaunchWindow::exportWindow() const { return export_.data(); }
BilanWindow* LaunchWindow::bilanWindow() const { return bilan_.data(); }
GuideWindow* LaunchWindow::guideWindow() const { return guide_.data(); }

void LaunchWindow::keepPeriod() {
  set_habit(kSemesterHabit, QString::number(form_->semesterCombo->currentIndex() + 1));
  set_habit(kYearHabit, form_->yearCombo->currentText());
}

void LaunchWindow::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    restore_place(this, kPlace);
  }
  QMainWindow::showEvent(event);
}

// Enter in a field, a list or the check box is "Lancer ", the default
// button; a button with the focus takes Enter itself.
void LaunchWindow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && form_->launchButton->isEnabled()) {
    form_->launchButton->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void LaunchWindow::useHospPmsiToggled() {
  const bool on = form_->useHospPmsiCheck->isChecked();
  form_->hospPmsiGroup->setEnabled(on);
  form_->hospPmsiEdit->setEnabled(on);
  form_->browseHospPmsiButton->setEnabled(on);
  form_->hospPmsiLabel->setEnabled(on);
}

QLineEdit* LaunchWindow::textBox(Control c) const {
  switch (c) {
    case Control::rhs:
      return form_->rhsEdit;
    case Control::ano_hosp:
      return form_->anoHospEdit;
    case Control::hosp_pmsi:
      return form_->hospPmsiEdit;
    case Control::rha:
      break;
  }
  return nullptr;
}

void LaunchWindow::browse(Control which) {
  if (running()) return;
  frontend_.browse(which);
  const WindowState& s = frontend_.state();
  const std::string& name = which == Control::rhs        ? s.rhs_text
                            : which == Control::ano_hosp ? s.ano_hosp_text
                                                         : s.hosp_pmsi_text;
  textBox(which)->setText(QString::fromStdString(name));
}

bool LaunchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (Control c : {Control::rhs, Control::ano_hosp, Control::hosp_pmsi}) {
      if (watched == textBox(c)) {
        browse(c);
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void LaunchWindow::launch() {
  if (running()) return;
  WindowState& s = frontend_.state();
  s.rhs_text = form_->rhsEdit->text().toStdString();
  s.ano_hosp_text = form_->anoHospEdit->text().toStdString();
  s.hosp_pmsi_text = form_->hospPmsiEdit->text().toStdString();
  s.use_hosp_pmsi = form_->useHospPmsiCheck->isChecked();
  s.semester_index = form_->semesterCombo->currentIndex();
  s.year_index = form_->yearCombo->currentIndex();

  setRunning(true);
  grouper_started_ = false;
  thread_ = QThread::create([this] { end_ = frontend_.launch(); });
  connect(thread_, &QThread::finished, this, &LaunchWindow::launchEnded);
  thread_->start();
}

void LaunchWindow::launchEnded() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  busy_pointer_.set(false);
  setRunning(false);
  // A launch that grouped is summed up at once, beside its report.
  const std::string report = pmsi::join(frontend_.work_dir(), frontend_.state().base_name + ".log");
  if (grouper_started_ && after_run_ == AfterRun::stay && list_file(report) == Listing::found) openBilan();
  emit launchFinished(end_);
  if (after_run_ == AfterRun::close) {
    after_run_ = AfterRun::stay;
    close();
  }
  quitWhenIdle();
}

// While a launch runs nothing can start a second one, change its inputs or
// read the state it is writing (the viewing menu, the export).
void LaunchWindow::setRunning(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{form_->browseRhsButton, form_->browseAnoHospButton,
                                                    form_->rhsEdit, form_->anoHospEdit, form_->semesterCombo,
                                                    form_->yearCombo, form_->useHospPmsiCheck})
    w->setEnabled(!on);
  form_->launchButton->setEnabled(!on && !exporting());
  form_->exportAction->setEnabled(!on);
  form_->mnuex_vis->setEnabled(!on);
  useHospPmsiToggled();
  if (on) {
    form_->hospPmsiGroup->setEnabled(false);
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
void LaunchWindow::exportRunChanged(bool on) {
  form_->launchButton->setEnabled(!on && !running());
  if (!on) quitWhenIdle();
}

bool LaunchWindow::exporting() const { return export_ && export_->running(); }

bool LaunchWindow::askQuitAfterRun() {
  const pmsi::Answer a = pmsi::qt::MessageBox::show(
      this, {kRunningQuestion, kTitle, pmsi::Icon::question, pmsi::Buttons::yes_no}, &quit_question_);
  // Once the run is over the question has no object: whatever the answer,
  // the program stays open.
  return a == pmsi::Answer::yes && (running() || exporting());
}

void LaunchWindow::quitWhenIdle() {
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
void LaunchWindow::closeEvent(QCloseEvent* event) {
  if (!running()) {
    keep_place(this, kPlace);
    event->accept();
    return;
  }
  event->ignore();
  // Closing waits for the launch alone: an answer given once it has ended
  // (an export may still run) closes nothing later.
  if (after_run_ == AfterRun::stay && askQuitAfterRun() && running()) after_run_ = AfterRun::close;
}

void LaunchWindow::quit() {
  if (!running() && !exporting()) {
    QApplication::quit();
    return;
  }
  if (after_run_ != AfterRun::quit && askQuitAfterRun()) after_run_ = AfterRun::quit;
}

void LaunchWindow::openExport() {
  if (!export_) {
    export_ = new ExportWindow(*this);
    export_->setAttribute(Qt::WA_DeleteOnClose);
  }
  export_->show();
  export_->raise();
  export_->activateWindow();
}

// The Bilan of the last launch since the program started, else of the newest
// one in the working folder. A new one replaces the one open: the files may
// have changed since.
void LaunchWindow::openBilan() {
  std::string base = frontend_.state().base_name;
  if (base.empty()) base = last_launch_base(frontend_.work_dir()).value_or("");
  if (base.empty()) {
    pmsi::qt::MessageBox::show(this,
                               {bilan_texts::kBilanNoLaunch, kTitle, pmsi::Icon::information, pmsi::Buttons::ok});
    return;
  }
  if (bilan_) bilan_->close();
  bilan_ = new BilanWindow(
      frontend_.work_dir(), base,
      [this](const std::string& path, std::int64_t line) { frontend_.show(path, line); }, this);
  bilan_->setAttribute(Qt::WA_DeleteOnClose);
  bilan_->show();
  bilan_->raise();
}

// The guide in a window of its own, one at a time.
void LaunchWindow::openGuide() {
  using namespace help_texts;
  if (!guide_) {
    const std::string index = guide_index(frontend_.program_dir());
    if (index.empty()) {
      pmsi::qt::MessageBox::show(this,
                                 {kGuideMissing, kGuideTitle, pmsi::Icon::exclamation, pmsi::Buttons::ok});
      return;
    }
    guide_ = new GuideWindow(index, this);
    guide_->setAttribute(Qt::WA_DeleteOnClose);
  }
  guide_->show();
  guide_->raise();
  guide_->activateWindow();
}

void LaunchWindow::about() {
  using namespace help_texts;
  pmsi::qt::MessageBox::show(this, {std::string(kAboutBeforeVersion) + pmsi::kVersion + kAboutAfterVersion,
                                    kAboutTitle, pmsi::Icon::information, pmsi::Buttons::ok});
}

// kestro::Ui. The export talks through the same interface: while the export
// window is in front or running, the boxes and dialogs are its own and the
// progress goes to its status bar.

QWidget* LaunchWindow::dialogParent() {
  if (export_ && (export_->running() || export_->isActiveWindow())) return export_;
  return this;
}

detail::RunStatus* LaunchWindow::activeStatus() { return exporting() ? export_->runStatus() : status_; }

pmsi::Answer LaunchWindow::ask(const pmsi::Message& m) {
  // A box of the launch holds it until the person answers, the closing
  // message included: the status bar stops meanwhile rather than show work
  // that is not going on.
  const bool from_launch = QThread::currentThread() == thread_;
  return blocking_on(this, [this, &m, from_launch] {
    if (from_launch) status_->hold();
    return pmsi::qt::MessageBox::show(dialogParent(), m);
  });
}

// Each choice starts where the last one of its title ended; the first time,
// where the front end says, but for the program folder, which holds
// programs and not the person's files: the home folder then.
std::string LaunchWindow::choose_file(const pmsi::FileChoice& d) {
  return blocking_on(this, [this, &d] {
    pmsi::FileChoice shown = d;
    const std::string first = d.start_dir == frontend_.program_dir()
                                  ? QFile::encodeName(QDir::homePath()).toStdString()
                                  : d.start_dir;
    shown.start_dir = choice_start(d.title, first);
    const std::string chosen = pmsi::qt::FileDialog::open(dialogParent(), shown);
    remember_choice(d.title, chosen);
    return chosen;
  });
}

void LaunchWindow::status(const std::string& text) {
  queued_on(this, [this, t = QString::fromStdString(text)] { activeStatus()->setText(t); });
}

void LaunchWindow::busy(bool on) {
  queued_on(this, [this, on] { busy_pointer_.set(on); });
}

void LaunchWindow::focus(Control c) {
  blocking_on(this, [this, c] {
    if (c == Control::rha) {
      if (export_) export_->focusRhaEdit();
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

void LaunchWindow::show_file(const std::string& path) {
  // Not waited for, and no window work: right from the run's thread.
  frontend_.start_viewer(path);
}

void LaunchWindow::progress(const Progress& p) {
  if (p.step == Step::grouper) grouper_started_ = true;
  queued_on(this, [this, fraction = p.fraction] {
    if (running() || exporting()) activeStatus()->setProgress(fraction);
  });
}

}  // namespace kestro::gui
