#pragma once
// The user guide in a window of the program: the French guide's pages as
// they are written (Markdown, with their pictures), the links between them
// followed, "Précédent" and "Sommaire" to find one's way back. No browser or
// other program is needed, so the guide opens wherever kestro does.
#include <QWidget>
#include <string>
#include <vector>

class QTextBrowser;

namespace kestro::gui {

// Where the guide's first page (README.md) is looked for, in this order: the
// folder "guide" of the program folder (a program folder of one's own, a
// build's), then the package's documentation folder.
std::vector<std::string> guide_places(const std::string& program_dir);
// The first of guide_places that exists, or "".
std::string guide_index(const std::string& program_dir);

class GuideWindow : public QWidget {
  Q_OBJECT

 public:
  // Opens the guide at its first page, index.
  explicit GuideWindow(const std::string& index, QWidget* parent = nullptr);

  QTextBrowser* browser() const { return browser_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QTextBrowser* browser_ = nullptr;
  bool placed_ = false;
};

}  // namespace kestro::gui
