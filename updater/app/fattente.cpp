/*
 * A fixed-size waiting dialog that stays on top. setPanel shows progress text and addProblem
 * collects messages. finish replaces the text with those messages, grows the window so all of it
 * shows, and reveals OK. Before finish a close request does nothing; after it, both OK and a close
 * request emit done.
 */
#include "fattente.h"

#include <QStyle>
#include <algorithm>

#include "ui_fattente.h"

namespace pmsi::setup {

FAttente::FAttente(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FAttente>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(size());
  QFont font = ui_->etqInfo->font();
  font.setPixelSize(13);
  ui_->etqInfo->setFont(font);
  ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  ui_->btnOK->hide();
  connect(ui_->btnOK, &QPushButton::clicked, this, &FAttente::done);
}

FAttente::~FAttente() = default;

void FAttente::setPanel(const QString& text) { ui_->etqInfo->setText(text); }

void FAttente::addProblem(const QString& text) { problems_ << text; }

void FAttente::finish(const QString& msg_fin) {
  QStringList lines = problems_;
  // An empty final message is shown only when there are no problems, so problems are never
  // followed by a blank line.
  if (!msg_fin.isEmpty() || lines.isEmpty()) lines << msg_fin;
  const QString text = lines.join(QLatin1Char('\n'));
  ui_->etqInfo->setText(text);
  // Problems lengthen the text: the window grows downwards to show it all.
  QLabel* info = ui_->etqInfo;
  // Height of the text wrapped at the label's width; the 100000-pixel box only leaves the height
  // unbounded.
  int needed = info->fontMetrics()
                   .boundingRect(QRect(0, 0, info->width(), 100000), Qt::TextWordWrap | Qt::AlignCenter, text)
                   .height();
  // With 120 pixels needed and a label 80 tall, extra is 40: the label, the button's position and
  // the window all grow by 40.
  int extra = std::max(0, needed - info->height());
  if (extra > 0) {
    info->resize(info->width(), info->height() + extra);
    ui_->btnOK->move(ui_->btnOK->x(), ui_->btnOK->y() + extra);
    setFixedSize(width(), height() + extra);
  }
  finished_ = true;
  ui_->btnOK->show();
  ui_->btnOK->setDefault(true);
  ui_->btnOK->setFocus();
}

QString FAttente::panelText() const { return ui_->etqInfo->text(); }

void FAttente::reject() {
  if (finished_) emit done();
}

}  // namespace pmsi::setup
