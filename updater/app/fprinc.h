#pragma once
// The directory window: the person picks the product folder.
#include <QDialog>
#include <memory>

namespace Ui {
class Fprinc;
}

namespace pmsi::updater {
class Installer;
}

namespace pmsi::setup {

class Fprinc : public QDialog {
  Q_OBJECT

 public:
  Fprinc(updater::Installer& core, QWidget* parent = nullptr);
  ~Fprinc() override;
  QString directory() const;

 signals:
  void installRequested(const QString& folder);  // OK on the product folder
  void quitRequested();

 public slots:
  void reject() override;  // title-bar close

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void btnOKClick();
  void btnAnnulClick();
  void lstLectChange(int index);
  void lstRepChange(const QString& dir);
  int driveIndexOf(const QString& dir) const;

  updater::Installer& core_;
  std::unique_ptr<Ui::Fprinc> ui_;
};

}  // namespace pmsi::setup
