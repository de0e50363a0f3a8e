/*
 * Gives a window's widgets their shared look: a palette and font on the client area, a larger
 * heading font, a width fitted to a label's text and a standard icon as the picture. Each helper
 * changes only the widget passed to it.
 */
#include "window_style.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace kestro::gui::detail {

void paint_client(QWidget* client) {
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, QColor(128, 255, 128));
  palette.setColor(QPalette::WindowText, Qt::black);
  client->setPalette(palette);
  // Without auto-fill, the palette's Window colour would not be painted behind the client.
  client->setAutoFillBackground(true);
  QFont font = client->font();
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
  font.setPointSize(8);
  client->setFont(font);
}

void heading_font(QLabel* label, bool bold) {
  QFont font = label->font();
  font.setPointSizeF(13.5);
  font.setBold(bold);
  label->setFont(font);
}

void fit_width(QLabel* label) {
  // Never narrows the label: it takes the larger of the current width and the text's preferred
  // width.
  label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

void program_picture(QLabel* picture) {
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  // The pixmap is taken at the label's current size, so the label must be sized before this call.
  picture->setPixmap(icon.pixmap(picture->size()));
  picture->setAlignment(Qt::AlignCenter);
}

}  // namespace kestro::gui::detail
