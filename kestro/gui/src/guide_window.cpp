/*
 * Finds the guide's index page and shows the guide in a window of its own. guide_places lists
 * candidate paths: first "guide/README.md" under the program folder, then, outside Windows, a
 * shared documentation folder. guide_index returns the first of these that is a regular file, or
 * an empty string. GuideWindow browses the pages with Back and Home buttons, and keeps its place
 * under the "guide" key.
 */
#include "kestro/gui/guide_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "common/paths.h"
#include "kestro/gui/habits.h"
#include "kestro/texts.h"

namespace kestro::gui {

namespace {
constexpr char kIndex[] = "README.md";
constexpr char kPlace[] = "guide";
}  // namespace

std::vector<std::string> guide_places(const std::string& program_dir) {
  return {pmsi::join(pmsi::join(program_dir, "guide"), kIndex),
#ifndef _WIN32
          std::string("/usr/share/doc/pmsi-ssr/guide/") + kIndex
#endif
  };
}

std::string guide_index(const std::string& program_dir) {
  // isFile rules out folders and missing paths; an empty result tells the caller there is no
  // guide.
  for (const std::string& place : guide_places(program_dir))
    if (QFileInfo(QFile::decodeName(QByteArray::fromStdString(place))).isFile()) return place;
  return {};
}

GuideWindow::GuideWindow(const std::string& index, QWidget* parent) : QWidget(parent, Qt::Window) {
  using namespace help_texts;
  setWindowTitle(QString::fromUtf8(kGuideTitle));
  resize(900, 700);

  auto* back = new QPushButton(QString::fromUtf8(kGuideBack), this);
  back->setObjectName("guideBack");
  // Back stays disabled until the backwardAvailable connection below reports an earlier page in
  // the history.
  back->setEnabled(false);
  auto* home = new QPushButton(QString::fromUtf8(kGuideHome), this);
  home->setObjectName("guideHome");
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("guideText");
  // Links to the web go to the browser; the guide's own pages open here.
  browser_->setOpenExternalLinks(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(home);
  buttons->addStretch(1);
  auto* root = new QVBoxLayout(this);
  root->addLayout(buttons);
  root->addWidget(browser_, 1);

  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  // home returns to the first source set, the index page.
  connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  // The pages' suffix .md makes them read as Markdown, the pictures and the
  // other pages found beside them.
  browser_->setSource(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(index))));
  // A normal close already saves the place in closeEvent; this covers a quit while the window is
  // still open.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (isVisible()) keep_place(this, kPlace);
  });
}

void GuideWindow::showEvent(QShowEvent* event) {
  // placed_ limits restoring to the first show, so later shows keep wherever the person moved the
  // window.
  if (!placed_) {
    placed_ = true;
    // The parent window serves as the place to open over when no place was saved.
    restore_place(this, kPlace, parentWidget());
  }
  QWidget::showEvent(event);
}

void GuideWindow::closeEvent(QCloseEvent* event) {
  keep_place(this, kPlace);
  event->accept();
}

}  // namespace kestro::gui
