#pragma once
// What the two windows share in their look: the light green background, the
// fonts of their era, the picture in their corner.
class QLabel;
class QWidget;

namespace kestro::gui::detail {

// Light green (128, 255, 128) behind the client area, its frames, check boxes
// and labels; the usual 8 pt dialog font.
void paint_client(QWidget* client);
// A heading label in 13.5 pt.
void heading_font(QLabel* label, bool bold);
// Widens a label whose text the local fonts draw wider than the width given.
void fit_width(QLabel* label);
// The program's picture, fitted to the label.
void program_picture(QLabel* picture);

}  // namespace kestro::gui::detail
