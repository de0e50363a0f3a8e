#pragma once
// The directory window: the person picks the product folder.
#include <QDialog>
#include <memory>

namespace Ui {
class FolderWindow;
}

namespace pmsi::updater {
class Installer;
}

namespace pmsi::setup {

class FolderWindow : public QDialog {
  Q_OBJECT

 public:
  FolderWindow(updater::Installer& core, QWidget* parent = nullptr);
  ~FolderWindow() override;
  QString directory() const;

 signals:
  void installRequested(const QString& folder);  // OK on the product folder
  void quitRequested();

 public slots:
  // OK: the installation is asked for when the folder holds the product,
  // else the wrong-folder box and the window stays.
  void accept() override;
  void reject() override;  // title-bar close

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void cancel();
  void driveChanged(int index);
  void folderChanged(const QString& dir);
  int driveIndexOf(const QString& dir) const;

  updater::Installer& core_;
  std::unique_ptr<Ui::FolderWindow> ui_;
};

}  // namespace pmsi::setup
