#pragma once
// What kestro keeps of a person's habits from one run to the next, per user,
// in Qt's settings (on Linux $XDG_CONFIG_HOME/pmsi-ssr/kestro.conf, by
// default ~/.config/pmsi-ssr/kestro.conf; the user's registry on Windows):
// the folder where each file choice ended, the period of the main window and
// each window's place on the screen. None of it is needed: settings that are
// missing, unreadable or out of date give what a first run gives.
#include <QString>
#include <string>

class QWidget;

namespace kestro::gui {

inline constexpr char kSettingsOrganization[] = "pmsi-ssr";
inline constexpr char kSettingsApplication[] = "kestro";

// Where the file choice of this title starts: the folder where the last one
// ended, while it exists; else fallback.
std::string choice_start(const std::string& title, const std::string& fallback);
// The choice of this title ended on path: a file (its folder is kept) or,
// with is_folder, a folder. A cancelled choice ("") changes nothing.
void remember_choice(const std::string& title, const std::string& path, bool is_folder = false);

// The value kept under key, or an empty text.
QString habit(const QString& key);
void set_habit(const QString& key, const QString& value);

// Before a window is first shown: where it was when last closed (and its
// size, when it can be resized); else, when over is given, centred over
// that window. Either way wholly within the available area of the screen it
// is on (panels and task bars excluded), so that no part of it is out of
// reach; without memory and without over, where the system puts it.
void restore_place(QWidget* window, const QString& key, const QWidget* over = nullptr);
// The window's place and size, for restore_place at the next run.
void keep_place(const QWidget* window, const QString& key);

// Everything forgotten (tests).
void forget_habits();

}  // namespace kestro::gui
