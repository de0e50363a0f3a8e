// The export window as the main window opens it: modeless, one at a time, and
// fresh after it was closed.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/export_window.h"
#include "gui/file_dialog.h"
#include "gui/traitement_window.h"
#include "support.h"

namespace {

using kestro::gui::ExportWindow;
using kestro::gui::TraitementWindow;

// The fixture gives each test a fresh program directory and a Processes that records every program
// the window runs; the scripted-dialogs base makes file dialogs take their answers from
// FileDialog::setNextFileName instead of asking anyone.
class ExportWindowOpening : public guitest::ScriptedDialogs {
 protected:
  guitest::ProgramDir prog_;
  guitest::RecordingProcesses processes_;
};

// A second trigger must hand back the same window with the typed path still in it, so only one
// export window exists at a time; once it is closed, a third trigger must build a new one with an
// empty field.
TEST_F(ExportWindowOpening, EnvoiTutelleShowsOneModelessWindowThatStartsEmptyAfterClosing) {
  TraitementWindow w(prog_.path().string(), processes_);
  w.show();
  QAction* envoi = w.findChild<QAction*>("mnuenv");
  ASSERT_NE(envoi, nullptr);
  EXPECT_EQ(w.exportWindow(), nullptr);

  envoi->trigger();
  ExportWindow* first = w.exportWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Export des fichiers");
  EXPECT_EQ(first->windowModality(), Qt::NonModal);
  EXPECT_TRUE(first->isWindow());
  auto* fichrha = first->findChild<QLineEdit*>("fichrha");
  ASSERT_NE(fichrha, nullptr);
  EXPECT_TRUE(fichrha->text().isEmpty());
  fichrha->setText("/tmp/x.rha");

  envoi->trigger();
  EXPECT_EQ(w.exportWindow(), first);
  EXPECT_EQ(fichrha->text(), "/tmp/x.rha");
  EXPECT_TRUE(w.isVisible());

  // Command2 closes the export window. wait_until polls because exportWindow() may only become
  // null after the click has returned, and the main window must stay shown throughout.
  QTest::mouseClick(first->findChild<QPushButton*>("Command2"), Qt::LeftButton);
  EXPECT_TRUE(guitest::wait_until([&] { return w.exportWindow() == nullptr; }));
  EXPECT_TRUE(w.isVisible());

  envoi->trigger();
  ASSERT_NE(w.exportWindow(), nullptr);
  EXPECT_TRUE(w.exportWindow()->findChild<QLineEdit*>("fichrha")->text().isEmpty());
}

TEST_F(ExportWindowOpening, ClosingTheMainWindowLeavesTheExportWindowOpen) {
  TraitementWindow w(prog_.path().string(), processes_);
  w.show();
  w.findChild<QAction*>("mnuenv")->trigger();
  // close() succeeds on the main window, yet exportWindow() still points at a visible window, so
  // closing the main window does not take the export window with it.
  ASSERT_TRUE(w.close());
  ASSERT_NE(w.exportWindow(), nullptr);
  EXPECT_TRUE(w.exportWindow()->isVisible());
}

TEST_F(ExportWindowOpening, DestinationBrowseFillsTheFieldAndKeepsItOnCancel) {
  TraitementWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("mnuenv")->trigger();
  ExportWindow* e = w.exportWindow();
  ASSERT_NE(e, nullptr);
  auto* destination = e->findChild<QLineEdit*>("destination");
  auto* browse = e->findChild<QPushButton*>("PDestination");
  ASSERT_TRUE(destination && browse);

  // The folder name has a non-ASCII character, so the check also proves the path comes back
  // unchanged after passing through the dialog and the QLineEdit.
  const std::string folder = (prog_.path() / "clé USB").string();
  kestro::gui::FileDialog::setNextFileName(folder);
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(destination->text().toStdString(), folder);
  QTest::mouseClick(browse, Qt::LeftButton);  // cancelled
  EXPECT_EQ(destination->text().toStdString(), folder);

  // FileDialog's log holds both openings: the first uses the destination title, and the second
  // starts in the folder the first one chose, so browsing opens where the field already points.
  ASSERT_EQ(kestro::gui::FileDialog::log().size(), 2u);
  EXPECT_EQ(kestro::gui::FileDialog::log()[0].title, kestro::gui::kDestinationTitle);
  EXPECT_EQ(kestro::gui::FileDialog::log()[1].start_dir, folder);
}

}  // namespace
