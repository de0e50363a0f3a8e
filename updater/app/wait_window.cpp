/*
 * Shows the installation's progress in a fixed-size window that stays on top. setPanel replaces
 * the label text, and addProblem only stores lines. finish() writes the stored problems followed
 * by the final message, grows the window to fit them, and reveals OK. From then on OK or closing
 * emits done.
 */
#include "wait_window.h"

#include <QStyle>
#include <algorithm>

#include "ui_wait_window.h"

namespace pmsi::setup {

WaitWindow::WaitWindow(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::WaitWindow>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(size());
  QFont font = ui_->infoLabel->font();
  font.setPixelSize(13);
  ui_->infoLabel->setFont(font);
  ui_->picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  // OK stays hidden until finish(), and until then reject() ignores every attempt to close.
  ui_->okButton->hide();
  connect(ui_->okButton, &QPushButton::clicked, this, &WaitWindow::done);
}

WaitWindow::~WaitWindow() = default;

void WaitWindow::setPanel(const QString& text) { ui_->infoLabel->setText(text); }

void WaitWindow::addProblem(const QString& text) { problems_ << text; }

void WaitWindow::finish(const QString& msg_fin) {
  QStringList lines = problems_;
  // The final message is added when it is non-empty or when there are no problems. For example,
  // problems "A" and "B" with message "Fin" give "A\nB\nFin".
  if (!msg_fin.isEmpty() || lines.isEmpty()) lines << msg_fin;
  const QString text = lines.join(QLatin1Char('\n'));
  ui_->infoLabel->setText(text);
  // Problems lengthen the text: the window grows downwards to show it all.
  QLabel* info = ui_->infoLabel;
  // The rectangle is 100000 pixels tall, so the height is not cut, while wrapping holds to the
  // label's width.
  int needed = info->fontMetrics()
                   .boundingRect(QRect(0, 0, info->width(), 100000), Qt::TextWordWrap | Qt::AlignCenter, text)
                   .height();
  // For example, needing 120 pixels with a label 80 pixels tall gives 40: the label, the OK
  // button's position and the window all grow by 40.
  int extra = std::max(0, needed - info->height());
  if (extra > 0) {
    info->resize(info->width(), info->height() + extra);
    ui_->okButton->move(ui_->okButton->x(), ui_->okButton->y() + extra);
    setFixedSize(width(), height() + extra);
  }
  // Set before the button shows, so that from now on reject() ends the program like OK.
  finished_ = true;
  ui_->okButton->show();
  ui_->okButton->setDefault(true);
  ui_->okButton->setFocus();
}

QString WaitWindow::panelText() const { return ui_->infoLabel->text(); }

void WaitWindow::reject() {
  if (finished_) emit done();
}

}  // namespace pmsi::setup
