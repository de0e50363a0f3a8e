// What the windows keep from one run to the next (a run here is a new main
// window over the same settings), where they open, and their keys.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "kestro/gui/bilan_window.h"
#include "kestro/gui/export_window.h"
#include "kestro/gui/habits.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using kestro::ExportEnd;
using kestro::LaunchEnd;
using kestro::gui::ExportWindow;
using kestro::gui::LaunchWindow;
using pmsi::qt::FileDialog;
using pmsi::qt::MessageBox;

// Looks up a child by object name. A missing control records a non-fatal failure naming it and
// returns nullptr, so the test goes on.
template <class W>
W* child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

// Key clicks and focusWidget need an active window. The ASSERT_TRUE returns only from activate,
// not from the calling test.
void activate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// The folder the dialogs start in when no remembered folder applies, as the expectations below
// show.
std::string home() { return QDir::homePath().toStdString(); }

class Habits : public guitest::ScriptedDialogs {
 protected:
  guitest::ProgramDir prog_;
  guitest::RecordingProcesses processes_;
};

// Two main windows are built over the same settings. The first, inside the braces, makes choices
// and closes. The second must bring back its position, period and start folders.
TEST_F(Habits, TheNextRunStartsWhereThePersonLeftOff) {
  const fs::path rhs_folder = prog_.path() / "données";
  const fs::path medium = prog_.path() / "clé";
  fs::create_directories(rhs_folder);
  fs::create_directories(medium);
  fs::create_directories(prog_.wks() / "envois");
  {
    LaunchWindow w(prog_.path().string(), processes_);
    w.show();
    // The position the next run must restore.
    w.move(40, 50);
    FileDialog::setNextFileName((rhs_folder / "rhs.txt").string());
    QTest::mouseClick(child<QPushButton>(w, "browseRhsButton"), Qt::LeftButton);
    // Index 1 is "Deuxième Semestre", as checked after the restart.
    child<QComboBox>(w, "semesterCombo")->setCurrentIndex(1);
    child<QComboBox>(w, "yearCombo")->setCurrentText("1999");

    w.findChild<QAction*>("exportAction")->trigger();
    ExportWindow* e = w.exportWindow();
    FileDialog::setNextFileName((prog_.wks() / "envois" / "x.rha").string());
    QTest::mouseClick(child<QPushButton>(*e, "browseRhaButton"), Qt::LeftButton);
    child<QLineEdit>(*e, "destinationEdit")->clear();
    FileDialog::setNextFileName(medium.string());
    QTest::mouseClick(child<QPushButton>(*e, "browseDestinationButton"), Qt::LeftButton);
    e->move(70, 80);
    // Both windows are closed here, then destroyed at the closing brace, before the new main
    // window is built.
    ASSERT_TRUE(e->close());
    ASSERT_TRUE(w.close());
  }
  // Clears the log so that only the second run's four dialogs are counted.
  FileDialog::clearLog();

  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  EXPECT_EQ(w.pos(), QPoint(40, 50));
  EXPECT_EQ(child<QComboBox>(w, "semesterCombo")->currentText(), "Deuxième Semestre");
  EXPECT_EQ(child<QComboBox>(w, "yearCombo")->currentText(), "1999");
  // Each choice by its own: the RHS file's folder, the ANO-HOSP file's home.
  QTest::mouseClick(child<QPushButton>(w, "browseRhsButton"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(w, "browseAnoHospButton"), Qt::LeftButton);
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  EXPECT_EQ(e->pos(), QPoint(70, 80));
  QTest::mouseClick(child<QPushButton>(*e, "browseRhaButton"), Qt::LeftButton);
  child<QLineEdit>(*e, "destinationEdit")->clear();
  QTest::mouseClick(child<QPushButton>(*e, "browseDestinationButton"), Qt::LeftButton);

  // Expected starts, in order: the RHS dialog opens in the folder of the file chosen before; the
  // ANO-HOSP dialog, never used, opens in home; the RHA dialog opens in envois, the chosen file's
  // folder; the destination dialog opens in the chosen folder itself.
  std::vector<std::string> starts;
  for (const pmsi::FileChoice& d : FileDialog::log()) starts.push_back(d.start_dir);
  EXPECT_EQ(starts, (std::vector<std::string>{rhs_folder.string(), home(), (prog_.wks() / "envois").string(),
                                              medium.string()}));
}

// Settings that no longer fit, a folder gone or a year out of the list, give
// what a first run gives.
TEST_F(Habits, SettingsOutOfDateGiveTheFirstRunsChoices) {
  // The folder is created, its file remembered, then the folder removed, so the remembered choice
  // points nowhere.
  const fs::path gone = prog_.path() / "parti";
  fs::create_directories(gone);
  kestro::gui::remember_choice("Choix du fichier de RHS", (gone / "rhs.txt").string());
  fs::remove(gone);
  kestro::gui::set_habit("periode/annee", "1997");
  kestro::gui::set_habit("periode/semestre", "3");

  LaunchWindow w(prog_.path().string(), processes_);
  EXPECT_EQ(child<QComboBox>(w, "semesterCombo")->currentText(), "Premier Semestre");
  // The year 1997 and semester "3" stored above are not used; the window shows "Premier Semestre"
  // and "2001" instead.
  EXPECT_EQ(child<QComboBox>(w, "yearCombo")->currentText(), "2001");
  QTest::mouseClick(child<QPushButton>(w, "browseRhsButton"), Qt::LeftButton);
  ASSERT_EQ(FileDialog::log().size(), 1u);
  // The remembered folder is gone, so the dialog starts in home.
  EXPECT_EQ(FileDialog::log()[0].start_dir, home());
}

// The export window opens over the main window, wholly on the screen, even
// when the main window sits in a corner or the place kept is off the screen
// (a smaller screen since).
struct Opening {
  const char* name;
  QPoint main_window;  // from the screen's bottom right corner
  // A position stored in the settings before the run, or none.
  std::optional<QPoint> kept;
};

class ExportWindowPlace : public Habits, public ::testing::WithParamInterface<Opening> {};

TEST_P(ExportWindowPlace, IsWhollyOnTheScreen) {
  const Opening c = GetParam();
  if (c.kept) {
    // Written straight to QSettings under kestro's organization and application names.
    QSettings s(kestro::gui::kSettingsOrganization, kestro::gui::kSettingsApplication);
    s.setValue("fenetres/export/position", *c.kept);
  }
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  const QRect area = w.screen()->availableGeometry();
  // The offset is taken from the screen's bottom right corner. With {300, 150} the main window's
  // top left sits 300 px left of and 150 px above that corner, so a window centred on it would
  // spill past the right and bottom edges.
  w.move(area.bottomRight() - c.main_window);
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  ASSERT_TRUE(e->isVisible());
  // frameGeometry includes the window frame, so the whole window, title bar included, must fit.
  // Its x and y are printed on failure.
  EXPECT_TRUE(area.contains(e->frameGeometry())) << e->frameGeometry().x() << "," << e->frameGeometry().y();
  if (!c.kept) {
    // Over the main window: as close to its centre as the screen allows.
    const QRect main = w.frameGeometry();
    EXPECT_TRUE(e->frameGeometry().intersects(main));
    // Centring on the main window would spill over, so the window ends flush with the right and
    // bottom edges.
    EXPECT_EQ(e->frameGeometry().right(), area.right());
    EXPECT_EQ(e->frameGeometry().bottom(), area.bottom());
  }
}

// (5000, 4000) lies beyond the screen, so only the check that the whole window is on the screen
// applies to that case.
INSTANTIATE_TEST_SUITE_P(Window, ExportWindowPlace,
                         ::testing::Values(Opening{"MainWindowInTheCorner", {300, 150}, std::nullopt},
                                           Opening{"KeptOffTheScreen", {700, 400}, QPoint(5000, 4000)}),
                         [](const auto& p) { return std::string(p.param.name); });

// Keys: Enter on a button presses it, Enter elsewhere is "Lancer", Escape
// closes the export window, Tab follows the fields, Alt+V opens
// "Visualiser", Ctrl+Q is "Quitter" from any window.
TEST_F(Habits, ExportWindowKeys) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  activate(e);
  auto* fichrha = child<QLineEdit>(*e, "rhaEdit");
  fichrha->setFocus();
  QStringList order;
  // Records the focused control, then presses Tab, six times. The sixth press must wrap round to
  // rhaEdit.
  for (int i = 0; i < 6; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"rhaEdit", "browseRhaButton", "destinationEdit", "browseDestinationButton",
                                "launchButton", "quitButton"}));
  EXPECT_EQ(QApplication::focusWidget(), fichrha);

  // Enter in the empty field: "Lancer" and its refusal.
  QSignalSpy finished(e, &ExportWindow::exportFinished);
  // Return in the empty field runs "Lancer", which is refused with the empty-field message.
  QTest::keyClick(fichrha, Qt::Key_Return);
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  EXPECT_EQ(message_texts(), std::vector<std::string>{"Fichier de RHA non renseigné"});

  // Enter on "Parcourir...": its dialog.
  QTest::keyClick(child<QPushButton>(*e, "browseRhaButton"), Qt::Key_Return);
  ASSERT_EQ(FileDialog::log().size(), 1u);
  EXPECT_EQ(FileDialog::log()[0].title, "Choix du fichier de RHA");

  // Alt+V must show the menu named "mnf".
  QTest::keyClick(e, Qt::Key_V, Qt::AltModifier);
  auto* menu = child<QMenu>(*e, "mnf");
  EXPECT_TRUE(guitest::wait_until([&] { return menu->isVisible(); }));
  menu->close();

  // The spy is on the main window's action: Ctrl+Q pressed in the export window must trigger it
  // once.
  QSignalSpy quit(child<QAction>(w, "quitAction"), &QAction::triggered);
  QTest::keyClick(e, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quit.count(), 1);

  // Activated again so that Escape reaches the export window's focused control.
  activate(e);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(guitest::wait_until([&] { return w.exportWindow() == nullptr; }));
}

TEST_F(Habits, MainWindowKeys) {
  LaunchWindow w(prog_.path().string(), processes_);
  activate(&w);
  QLineEdit* rhs = child<QLineEdit>(w, "rhsEdit");
  rhs->clear();
  QSignalSpy finished(&w, &LaunchWindow::launchFinished);
  // Qt::Key_Enter is the keypad key, unlike the Return used elsewhere; it also starts the launch.
  QTest::keyClick(rhs, Qt::Key_Enter);
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  EXPECT_EQ(finished.front().front().value<LaunchEnd>(), LaunchEnd::refused);
  EXPECT_EQ(message_texts(), std::vector<std::string>{"Fichier de RHS non renseigné"});

  QTest::keyClick(child<QPushButton>(w, "browseAnoHospButton"), Qt::Key_Return);
  ASSERT_EQ(FileDialog::log().size(), 1u);
  EXPECT_EQ(FileDialog::log()[0].title, "Choix du fichier ANO-HOSP");

  // Each Alt mnemonic must show its menu, which is then closed before the next key.
  for (const auto& [key, menu_name] :
       {std::pair{Qt::Key_V, "mnuex_vis"}, std::pair{Qt::Key_E, "mnuexp"}, std::pair{Qt::Key_A, "mnuaide"}}) {
    // Each key press starts from an active main window.
    activate(&w);
    QTest::keyClick(&w, key, Qt::AltModifier);
    auto* menu = child<QMenu>(w, menu_name);
    EXPECT_TRUE(guitest::wait_until([&] { return menu->isVisible(); })) << menu_name;
    menu->close();
  }

  // Enter on "Quitter" closes the window, as a click does.
  activate(&w);
  QTest::keyClick(child<QPushButton>(w, "quitButton"), Qt::Key_Return);
  // The window is hidden at once, with no waiting, unlike the polls above.
  EXPECT_FALSE(w.isVisible());
}

TEST_F(Habits, EscapeClosesTheBilanWindow) {
  kestro::Bilan b;
  b.base = "demo";
  b.work_dir = prog_.wks().string();
  // Made with new because WA_DeleteOnClose makes closing it delete it; the destroyed signal shows
  // that Escape closed it.
  auto* bilan = new kestro::gui::BilanWindow(std::move(b), {});
  bilan->setAttribute(Qt::WA_DeleteOnClose);
  QSignalSpy gone(bilan, &QObject::destroyed);
  activate(bilan);
  // Falls back to the window itself when no control holds the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : bilan, Qt::Key_Escape);
  EXPECT_TRUE(guitest::wait_until([&] { return gone.count() == 1; }));
}

}  // namespace
