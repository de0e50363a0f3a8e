#include "gui/export_window.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "gui/file_dialog.h"
#include "ui_export_window.h"
#include "window_style.h"

namespace kestro::gui {

namespace {
// Client area of 8820 by 2025 twips, plus the destination row.
constexpr int kClientWidth = 588;
constexpr int kClientHeight = 165;
}  // namespace

ExportWindow::ExportWindow(Frontend& frontend, QWidget* parent)
    : QMainWindow(parent), form_(std::make_unique<::Ui::ExportWindow>()), frontend_(frontend) {
  form_->setupUi(this);
  setWindowFlag(Qt::Window);
  detail::paint_client(form_->client);
  detail::heading_font(form_->Label2, true);
  detail::fit_width(form_->Label2);
  detail::program_picture(form_->Picture1);
  form_->client->setFixedSize(kClientWidth, kClientHeight);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  connect(form_->Command2, &QPushButton::clicked, this, &QWidget::close);
  connect(form_->PDestination, &QPushButton::clicked, this, &ExportWindow::chooseDestination);
}

// Where the archive goes: there is no drive a: here, the person names a
// folder (a removable medium as a rule).
void ExportWindow::chooseDestination() {
  std::string start = form_->destination->text().toStdString();
  if (start.empty()) start = QDir::homePath().toStdString();
  const std::string chosen = FileDialog::folder(this, kDestinationTitle, start);
  if (!chosen.empty()) form_->destination->setText(QString::fromStdString(chosen));
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::focusFichrha() { form_->fichrha->setFocus(); }

}  // namespace kestro::gui
