#pragma once
// The waiting window: always on top, no title-bar button; its panel follows
// the installation and ends with the final message and its OK button.
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class WaitWindow;
}

namespace pmsi::setup {

class WaitWindow : public QDialog {
  Q_OBJECT

 public:
  explicit WaitWindow(QWidget* parent = nullptr);
  ~WaitWindow() override;

  void setPanel(const QString& text);
  // Kept and shown above the final message.
  void addProblem(const QString& text);
  // The final message and the OK button.
  void finish(const QString& msg_fin);

  QString panelText() const;
  bool finished() const { return finished_; }

 signals:
  void done();  // OK pressed: the program ends

 public slots:
  // Closing (title bar, Escape) is the same as OK once the work is over, and
  // impossible before.
  void reject() override;

 private:
  std::unique_ptr<Ui::WaitWindow> ui_;
  QStringList problems_;
  bool finished_ = false;
};

}  // namespace pmsi::setup
