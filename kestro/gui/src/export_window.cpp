#include "kestro/gui/export_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>

#include "kestro/gui/habits.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"
#include "run_status.h"
#include "ui_export_window.h"
#include "window_style.h"

namespace kestro::gui {

namespace {
// The client area in pixels: the RHA row, the destination row and the
// buttons; the status bar below it shows an export at work.
constexpr int kClientWidth = 588;
constexpr int kClientHeight = 165;
constexpr char kPlace[] = "export";
}  // namespace

ExportWindow::ExportWindow(LaunchWindow& main)
    : QMainWindow(&main),
      form_(std::make_unique<::Ui::ExportWindow>()),
      main_(main),
      export_(main.exporter()) {
  form_->setupUi(this);
  setWindowFlag(Qt::Window);
  detail::paint_client(form_->client);
  detail::heading_font(form_->Label2, true);
  detail::fit_width(form_->Label2);
  detail::program_picture(form_->Picture1);
  status_ = new detail::RunStatus(form_->statusbar);
  form_->client->setFixedSize(kClientWidth, kClientHeight);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(form_->browseRhaButton, &QPushButton::clicked, this, &ExportWindow::browseRha);
  form_->rhaEdit->installEventFilter(this);
  connect(form_->launchButton, &QPushButton::clicked, this, &ExportWindow::launchExport);
  connect(form_->quitButton, &QPushButton::clicked, this, &QWidget::close);
  connect(form_->browseDestinationButton, &QPushButton::clicked, this, &ExportWindow::chooseDestination);
  // Escape is "Quitter", which asks first while an export runs.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (isVisible()) keep_place(this, kPlace);
  });
  const std::pair<QAction*, ExportViewEntry> entries[] = {
      {form_->viewReportAction, ExportViewEntry::report},
      {form_->viewFormatErrorsAction, ExportViewEntry::format_errors},
      {form_->viewSequenceErrorsAction, ExportViewEntry::sequence_errors},
      {form_->viewDifferencesAction, ExportViewEntry::differences},
      {form_->viewChainingReportAction, ExportViewEntry::chaining_report},
      {form_->viewChainingErrorsAction, ExportViewEntry::chaining_errors}};
  for (const auto& [action, entry] : entries) {
    connect(action, &QAction::triggered, this, [this, e = entry] {
      toState();
      export_.view(e);
    });
  }

  // A new window: the file field empty, the destination as last chosen or
  // the removable medium found.
  export_.reopen();
  ExportState& s = export_.state();
  if (s.destination.empty()) s.destination = Export::default_destination();
  form_->rhaEdit->setText(QString::fromStdString(s.rha_file));
  form_->destinationEdit->setText(QString::fromStdString(s.destination));
  setLaunchRunning(main_.running());
}

ExportWindow::~ExportWindow() {
  // Closing is refused while an export runs; this only guards a forced end.
  while (thread_ && !thread_->wait(50)) QCoreApplication::processEvents();
  delete thread_;
}

// The fields as they stand: the RHA file as typed or chosen names its
// chaining files.
void ExportWindow::toState() {
  export_.set_rha_file(form_->rhaEdit->text().toStdString());
  export_.state().destination = form_->destinationEdit->text().toStdString();
}

void ExportWindow::browseRha() {
  if (running()) return;
  toState();
  export_.choose_rha();
  form_->rhaEdit->setText(QString::fromStdString(export_.state().rha_file));
}

bool ExportWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_->rhaEdit && event->type() == QEvent::MouseButtonDblClick) {
    browseRha();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Where the archive goes: there is no drive a: here, the person names a
// folder (a removable medium as a rule). The dialog starts in the folder of
// the field, else where the last choice ended, else in the home folder.
void ExportWindow::chooseDestination() {
  std::string start = form_->destinationEdit->text().toStdString();
  if (start.empty())
    start = choice_start(kDestinationTitle, QFile::encodeName(QDir::homePath()).toStdString());
  const std::string chosen = pmsi::qt::FileDialog::folder(this, kDestinationTitle, start);
  remember_choice(kDestinationTitle, chosen, true);
  if (!chosen.empty()) form_->destinationEdit->setText(QString::fromStdString(chosen));
}

// The first time, where it was last closed, or over the main window; wholly
// on the screen either way.
void ExportWindow::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    restore_place(this, kPlace, &main_);
  }
  QMainWindow::showEvent(event);
}

// Enter in a field is "Lancer", the default button; a button with the
// focus takes Enter itself.
void ExportWindow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && form_->launchButton->isEnabled()) {
    form_->launchButton->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void ExportWindow::launchExport() {
  if (running() || main_.running()) return;
  toState();
  setRunning(true);
  main_.exportRunChanged(true);
  thread_ = QThread::create([this] { end_ = export_.run(); });
  connect(thread_, &QThread::finished, this, &ExportWindow::exportEnded);
  thread_->start();
}

void ExportWindow::exportEnded() {
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  setRunning(false);
  main_.exportRunChanged(false);
  emit exportFinished(end_);
  if (close_after_run_) {
    close_after_run_ = false;
    close();
  }
}

// While an export runs, nothing can start a second one or change its inputs.
void ExportWindow::setRunning(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{form_->rhaEdit, form_->browseRhaButton,
                                                    form_->destinationEdit, form_->browseDestinationButton})
    w->setEnabled(!on);
  form_->launchButton->setEnabled(!on && !launch_running_);
  form_->mnf->setEnabled(!on);
  if (on) {
    status_->start();
  } else {
    status_->stop();
    if (pending_focus_) {
      pending_focus_ = false;
      form_->rhaEdit->setFocus();
    }
  }
}

void ExportWindow::setLaunchRunning(bool on) {
  launch_running_ = on;
  form_->launchButton->setEnabled(!on && !running());
}

void ExportWindow::focusRhaEdit() {
  if (running())
    pending_focus_ = true;  // the field is disabled until the export ends
  else
    form_->rhaEdit->setFocus();
}

void ExportWindow::closeEvent(QCloseEvent* event) {
  if (!running()) {
    keep_place(this, kPlace);
    event->accept();
    return;
  }
  event->ignore();
  if (!close_after_run_ && pmsi::qt::MessageBox::show(this, {kRunningQuestion, kTitle, pmsi::Icon::question,
                                                             pmsi::Buttons::yes_no}) == pmsi::Answer::yes)
    close_after_run_ = true;
}

}  // namespace kestro::gui
