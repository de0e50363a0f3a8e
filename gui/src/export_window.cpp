#include "gui/export_window.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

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
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::focusFichrha() { form_->fichrha->setFocus(); }

}  // namespace kestro::gui
