#pragma once
// The export window "export": the RHA file to send, where to write the
// archive, "Lancer" and its own viewing menu. Modeless and single: the main
// window creates it on "Envoi Tutelle" and shows the same one until it is
// closed; a closed window is gone, and the next one starts with an empty
// file field.
#include <QMainWindow>
#include <memory>

#include "frontend/frontend.h"

namespace Ui {
class ExportWindow;
}

namespace kestro::gui {

inline constexpr char kDestinationTitle[] = "Choix du dossier de destination";

class ExportWindow : public QMainWindow {
  Q_OBJECT

 public:
  ExportWindow(Frontend& frontend, QWidget* parent = nullptr);
  ~ExportWindow() override;

  void focusFichrha();

 private:
  void chooseDestination();

  std::unique_ptr<::Ui::ExportWindow> form_;
  Frontend& frontend_;
};

}  // namespace kestro::gui
