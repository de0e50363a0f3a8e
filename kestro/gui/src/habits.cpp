#include "kestro/gui/habits.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace kestro::gui {

namespace {

// kestro's settings, read and written through short-lived objects: QSettings
// shares one cache per file in the process and writes it back on its own.
struct Settings : QSettings {
  Settings() : QSettings(kSettingsOrganization, kSettingsApplication) {}
};

QString folder_key(const std::string& title) {
  // A "/" would open a group of its own in the key.
  QString key = QString::fromStdString(title);
  key.replace('/', '_').replace('\\', '_');
  return "dossiers/" + key;
}

QString local(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The first of low..high that keeps length units from low..high inside, or
// low when they do not fit.
int within(int start, int length, int low, int high) {
  return std::max(low, std::min(start, high - length + 1));
}

}  // namespace

std::string choice_start(const std::string& title, const std::string& fallback) {
  Settings s;
  const QString folder = s.value(folder_key(title)).toString();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QFile::encodeName(folder).toStdString();
  return fallback;
}

void remember_choice(const std::string& title, const std::string& path, bool is_folder) {
  if (path.empty()) return;
  const QFileInfo chosen(local(path));
  const QString folder = is_folder ? chosen.absoluteFilePath() : chosen.absolutePath();
  if (!QFileInfo(folder).isDir()) return;
  Settings s;
  s.setValue(folder_key(title), folder);
}

QString habit(const QString& key) {
  Settings s;
  return s.value(key).toString();
}

void set_habit(const QString& key, const QString& value) {
  Settings s;
  s.setValue(key, value);
}

void restore_place(QWidget* window, const QString& key, const QWidget* over) {
  Settings s;
  s.beginGroup("fenetres/" + key);
  const bool known = s.contains("position");
  const QPoint kept = s.value("position").toPoint();
  const QSize kept_size = s.value("taille").toSize();
  const QSize kept_frame = s.value("cadre").toSize();
  s.endGroup();
  if (!known && !over) return;

  const bool resizable = window->minimumSize() != window->maximumSize();
  if (known && resizable && kept_size.isValid()) window->resize(kept_size);
  // The window manager's frame: known once a window has been shown, so the
  // one over which this window opens, or the last run, tells it the first
  // time.
  QSize frame_extra = window->frameGeometry().size() - window->size();
  if (over && frame_extra.isNull()) frame_extra = over->frameGeometry().size() - over->size();
  if (frame_extra.isNull() && kept_frame.isValid()) frame_extra = kept_frame;
  QSize frame = window->size() + frame_extra;

  QPoint top_left;
  QScreen* screen = nullptr;
  if (known) {
    top_left = kept;
    screen = QGuiApplication::screenAt(kept + QPoint(frame.width() / 2, frame.height() / 2));
    if (!screen) screen = QGuiApplication::screenAt(kept);
  } else {
    const QRect under = over->frameGeometry();
    top_left = under.center() - QPoint(frame.width() / 2, frame.height() / 2);
    screen = over->screen();
  }
  if (!screen) screen = over ? over->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (resizable) {
    const QSize fit = frame.boundedTo(area.size());
    if (fit != frame) {
      window->resize(fit - frame_extra);
      frame = window->size() + frame_extra;
    }
  }
  window->move(within(top_left.x(), frame.width(), area.left(), area.right()),
               within(top_left.y(), frame.height(), area.top(), area.bottom()));
}

void keep_place(const QWidget* window, const QString& key) {
  Settings s;
  s.beginGroup("fenetres/" + key);
  s.setValue("position", window->pos());
  s.setValue("taille", window->size());
  s.setValue("cadre", window->frameGeometry().size() - window->size());
  s.endGroup();
}

void forget_habits() {
  Settings s;
  s.clear();
  s.sync();
}

}  // namespace kestro::gui
