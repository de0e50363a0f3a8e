// The export window as the main window opens it: modeless, one at a time, and
// fresh after it was closed.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "kestro/gui/export_window.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using kestro::ExportEnd;
using kestro::gui::ExportWindow;
using kestro::gui::LaunchWindow;
using pmsi::Icon;
using pmsi::qt::FileDialog;
using pmsi::qt::MessageBox;

class ExportWindowOpening : public guitest::ScriptedDialogs {
 protected:
  guitest::ProgramDir prog_;
  guitest::RecordingProcesses processes_;
};

// Triggers the same action three times: the first builds and shows the window, the second hands
// back that same window with its typed text kept, and after "Quitter" the third builds a new one
// whose field is empty again.
TEST_F(ExportWindowOpening, EnvoiTutelleShowsOneModelessWindowThatStartsEmptyAfterClosing) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  QAction* envoi = w.findChild<QAction*>("exportAction");
  ASSERT_NE(envoi, nullptr);
  // Before any trigger the main window holds no export window, so a non-null pointer later can
  // only come from the action.
  EXPECT_EQ(w.exportWindow(), nullptr);

  envoi->trigger();
  ExportWindow* first = w.exportWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Export des fichiers");
  EXPECT_EQ(first->windowModality(), Qt::NonModal);
  EXPECT_TRUE(first->isWindow());
  auto* fichrha = first->findChild<QLineEdit*>("rhaEdit");
  ASSERT_NE(fichrha, nullptr);
  EXPECT_TRUE(fichrha->text().isEmpty());
  // Text typed here lets the second trigger tell the same window apart from a rebuilt one, which
  // would show an empty field.
  fichrha->setText("/tmp/x.rha");

  envoi->trigger();
  EXPECT_EQ(w.exportWindow(), first);
  EXPECT_EQ(fichrha->text(), "/tmp/x.rha");
  // Opening the export window again leaves the main window shown.
  EXPECT_TRUE(w.isVisible());

  QTest::mouseClick(first->findChild<QPushButton*>("quitButton"), Qt::LeftButton);
  // The pointer is cleared only some time after the click, so the test polls with wait_until
  // instead of checking at once.
  EXPECT_TRUE(guitest::wait_until([&] { return w.exportWindow() == nullptr; }));
  EXPECT_TRUE(w.isVisible());

  envoi->trigger();
  ASSERT_NE(w.exportWindow(), nullptr);
  // The text "/tmp/x.rha" typed into the first window does not reach this one.
  EXPECT_TRUE(w.exportWindow()->findChild<QLineEdit*>("rhaEdit")->text().isEmpty());
}

// close() returning true means the main window accepted the close; the export window must still be
// alive and shown after it.
TEST_F(ExportWindowOpening, ClosingTheMainWindowLeavesTheExportWindowOpen) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  w.findChild<QAction*>("exportAction")->trigger();
  ASSERT_TRUE(w.close());
  ASSERT_NE(w.exportWindow(), nullptr);
  EXPECT_TRUE(w.exportWindow()->isVisible());
}

// The first click answers with the scripted folder. The second has nothing scripted, so its dialog
// is cancelled, and the field must keep the folder from the first click.
TEST_F(ExportWindowOpening, DestinationBrowseFillsTheFieldAndKeepsItOnCancel) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  ASSERT_NE(e, nullptr);
  auto* destination = e->findChild<QLineEdit*>("destinationEdit");
  auto* browse = e->findChild<QPushButton*>("browseDestinationButton");
  ASSERT_TRUE(destination && browse);

  // A folder name holding "é" and a space checks that the path comes back from the QString field
  // byte for byte.
  const std::string folder = (prog_.path() / "clé USB").string();
  pmsi::qt::FileDialog::setNextFileName(folder);
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(destination->text().toStdString(), folder);
  QTest::mouseClick(browse, Qt::LeftButton);  // cancelled
  EXPECT_EQ(destination->text().toStdString(), folder);

  // Both openings of the dialog are logged. The second one starts in the folder the first one
  // chose, so "Parcourir..." opens where the field points.
  ASSERT_EQ(pmsi::qt::FileDialog::log().size(), 2u);
  EXPECT_EQ(pmsi::qt::FileDialog::log()[0].title, kestro::gui::kDestinationTitle);
  EXPECT_EQ(pmsi::qt::FileDialog::log()[1].start_dir, folder);
}

// One refused export: the boxes shown, the focus back in the file field.
struct ExportRefusal {
  // Becomes the test name's suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
  const char* name;
  const char* chosen;  // through "Parcourir...": nullptr = not used, "" = cancelled
  // Texts of the message boxes expected, in order, compared whole against message_texts().
  std::vector<std::string> messages;
};

class ExportChecks : public ExportWindowOpening, public ::testing::WithParamInterface<ExportRefusal> {};

// Each case reaches "Lancer" by a different route and must end refused. The messages are compared,
// every box must carry the stop icon, and the focus must end in rhaEdit.
TEST_P(ExportChecks, RefuseWithTheirMessageAndFocusOnTheField) {
  const ExportRefusal c = GetParam();
  // Only x.rha is written, so any file chosen here lacks its chaining files.
  fs::create_directories(prog_.wks());
  guitest::write_bytes(prog_.wks() / "x.rha", "rha");  // no chaining files beside it
  LaunchWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  ASSERT_NE(e, nullptr);
  // QApplication::focusWidget only reports the focus of the active window, so the window is made
  // active before the final focus check.
  QApplication::setActiveWindow(e);
  ASSERT_TRUE(QTest::qWaitForWindowActive(e));
  auto* fichrha = e->findChild<QLineEdit*>("rhaEdit");
  // nullptr skips the dialog. An empty name clicks with nothing scripted, which cancels the
  // dialog. Any other name is scripted as the answer.
  if (c.chosen) {
    if (*c.chosen) FileDialog::setNextFileName((prog_.wks() / c.chosen).string());
    QTest::mouseClick(e->findChild<QPushButton*>("browseRhaButton"), Qt::LeftButton);
    ASSERT_EQ(FileDialog::log().size(), 1u);
    const pmsi::FileChoice& d = FileDialog::log().front();
    EXPECT_EQ(d.title, "Choix du fichier de RHA");
    EXPECT_EQ(d.filter, "Fichier de RHA (*.rha)");
    EXPECT_EQ(d.initial_name, "*.rha");
    EXPECT_EQ(fs::path(d.start_dir), prog_.wks());
    // On cancel the field keeps the dialog's initial name "*.rha", which the launch then refuses
    // with "Nom de Fichier incorrect".
    EXPECT_EQ(fichrha->text().toStdString(), *c.chosen ? (prog_.wks() / c.chosen).string() : "*.rha");
  }
  // Focus is moved to "Quitter" first, so the last check shows that the refusal itself put the
  // focus back in rhaEdit.
  e->findChild<QPushButton*>("quitButton")->setFocus();

  // The spy is made before the click so the emission cannot be missed.
  QSignalSpy finished(e, &ExportWindow::exportFinished);
  QTest::mouseClick(e->findChild<QPushButton*>("launchButton"), Qt::LeftButton);
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  // The first argument of the first emission, read as an ExportEnd.
  EXPECT_EQ(finished.front().front().value<ExportEnd>(), ExportEnd::refused);
  EXPECT_EQ(message_texts(), c.messages);
  for (const pmsi::Message& m : MessageBox::log()) EXPECT_EQ(m.icon, pmsi::Icon::stop) << m.text;
  EXPECT_EQ(QApplication::focusWidget(), fichrha);
}

// Appears three times when x.rha has nothing beside it, matching the three chaining files (.ano,
// .sha, .ctrls) that the next suite places beside paired.rha.
const std::string kAbsent = "Fichier introuvable ";

INSTANTIATE_TEST_SUITE_P(
    Window, ExportChecks,
    ::testing::Values(ExportRefusal{"EmptyField", nullptr, {"Fichier de RHA non renseigné"}},
                      ExportRefusal{"CancelledDialog", "", {"Nom de Fichier incorrect"}},
                      ExportRefusal{"NoChainingFiles",
                                    "x.rha",
                                    {kAbsent, kAbsent, kAbsent,
                                     "Ce fichier ne peut pas être exporté : Absence de fichier de chaînage "
                                     "associé"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The RHA file's path typed into the field names the chaining files looked
// for, whatever was chosen in the dialog before: the file "paired.rha" has
// its three chaining files beside it, "x.rha" none. The chaining files found,
// the export goes on to the seal, which these few bytes do not hold.
struct TypedPath {
  const char* name;
  const char* chosen;  // through "Parcourir..." first, or nullptr
  const char* typed;
  std::vector<std::string> messages;
};

class TypedRhaPath : public ExportWindowOpening, public ::testing::WithParamInterface<TypedPath> {};

const std::string kSealMismatch =
    "Fichier Anonyme modifié après sa génération ou ne correspondant pas au fichier de RHA choisi.";

// After any dialog choice the field is overwritten by typing. The messages then show whether the
// chaining files looked up belong to the typed path.
TEST_P(TypedRhaPath, PairsWithItsOwnChainingFiles) {
  const TypedPath c = GetParam();
  fs::create_directories(prog_.wks());
  // Both RHA files hold the same bytes, so the only difference between them is the chaining files
  // beside paired.rha.
  guitest::write_bytes(prog_.wks() / "x.rha", "rha\r\n00000000");
  guitest::write_bytes(prog_.wks() / "paired.rha", "rha\r\n00000000");
  // Writes paired.ano, paired.sha and paired.ctrls, one byte "x" each.
  for (const char* ext : {".ano", ".sha", ".ctrls"})
    guitest::write_bytes(prog_.wks() / ("paired" + std::string(ext)), "x");
  LaunchWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  ASSERT_NE(e, nullptr);
  auto* fichrha = e->findChild<QLineEdit*>("rhaEdit");
  if (c.chosen) {
    FileDialog::setNextFileName((prog_.wks() / c.chosen).string());
    QTest::mouseClick(e->findChild<QPushButton*>("browseRhaButton"), Qt::LeftButton);
  }
  // Clearing first drops the dialog's choice, so the field holds only the typed path. keyClicks
  // types it key by key, as a person would.
  fichrha->clear();
  QTest::keyClicks(fichrha, QString::fromStdString((prog_.wks() / c.typed).string()));

  QSignalSpy finished(e, &ExportWindow::exportFinished);
  QTest::mouseClick(e->findChild<QPushButton*>("launchButton"), Qt::LeftButton);
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  // Every case is refused. Only the messages tell whether the chaining files were found
  // (kSealMismatch) or not (the three kAbsent boxes).
  EXPECT_EQ(finished.front().front().value<ExportEnd>(), ExportEnd::refused);
  EXPECT_EQ(message_texts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Window, TypedRhaPath,
    ::testing::Values(TypedPath{"NeverChosen", nullptr, "paired.rha", {kSealMismatch}},
                      TypedPath{"AfterChoosingAnother", "x.rha", "paired.rha", {kSealMismatch}},
                      TypedPath{"AfterChoosingOneWithChainingFiles",
                                "paired.rha",
                                "x.rha",
                                {kAbsent, kAbsent, kAbsent,
                                 "Ce fichier ne peut pas être exporté : Absence de fichier de chaînage "
                                 "associé"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Runs the command through the shell with popen and returns everything it wrote to standard
// output, or an empty string if popen fails. It reads in chunks of at most 255 characters, so a
// longer line is appended over several reads. The exit status is not looked at.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// A full export with a real key pair: a chained run first produces the files, then the export
// writes its zip to the chosen medium folder.
TEST_F(ExportWindowOpening, ExportsAChainedRunToTheChosenFolder) {
  guitest::ProgramDir prog(true);
  const fs::path chain_case = fs::path(GUI_FIXTURES) / "chain_mode1";
  fs::copy_file(chain_case / "rhs.txt", prog.path() / "chain.txt");
  fs::copy_file(chain_case / "anohosp.txt", prog.path() / "anohosp.txt");
  // The authority's key pair; its public half ships beside the programs.
  ASSERT_EQ(std::system(("'" PMSI_PROGRAM_DIR "/tutelle' cles --bits 2048 --prive '" +
                         (prog.path() / "prive.pem").string() + "' --pub '" +
                         (prog.path() / "pub.key").string() + "' >/dev/null")
                            .c_str()),
            0);
  // The destination folder, with "é" and a space in its name.
  const fs::path medium = prog.path() / "clé USB";
  fs::create_directories(medium);

  // Built without the recording processes that the other tests pass.
  LaunchWindow w(prog.path().string());
  // The chained run that gives the files to send, straight through the library.
  kestro::WindowState& s = w.frontend().state();
  s.rhs_text = (prog.path() / "chain.txt").string();
  s.ano_hosp_text = (prog.path() / "anohosp.txt").string();
  s.use_hosp_pmsi = false;
  s.year_index = 1;  // 1999
  ASSERT_EQ(w.frontend().launch(), kestro::LaunchEnd::completed);
  // Clears the run's boxes so that message_texts() later holds only the export's boxes.
  MessageBox::clearLog();

  w.findChild<QAction*>("exportAction")->trigger();
  ExportWindow* e = w.exportWindow();
  // Picks the chain.rha that the completed launch is expected to have left in the work folder.
  FileDialog::setNextFileName((prog.wks() / "chain.rha").string());
  QTest::mouseClick(e->findChild<QPushButton*>("browseRhaButton"), Qt::LeftButton);
  e->findChild<QLineEdit*>("destinationEdit")->setText(QString::fromStdString(medium.string()));

  QSignalSpy finished(e, &ExportWindow::exportFinished);
  QTest::mouseClick(e->findChild<QPushButton*>("launchButton"), Qt::LeftButton);
  // Checked right after the click, while the export is still running: the button is disabled until
  // it ends.
  EXPECT_FALSE(e->findChild<QPushButton*>("launchButton")->isEnabled());
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));

  EXPECT_EQ(finished.front().front().value<ExportEnd>(), ExportEnd::done);
  const std::vector<std::string> texts = message_texts();
  // At least two boxes are needed: the first asks for the floppy and the last reports success.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(
      texts.front(),
      "Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. Appuyez sur OK "
      "pour commencer.");
  EXPECT_EQ(texts.back(), "Exportation réalisée avec succès.");
  for (const pmsi::Message& m : MessageBox::log()) EXPECT_NE(m.icon, pmsi::Icon::stop) << m.text;

  // unzip -Z1 lists one entry name per line. The zip must hold exactly these two entries, in this
  // order.
  EXPECT_EQ(command_output("unzip -Z1 '" + (medium / "arhssr.zip").string() + "'"),
            "arhssr.zip.crypt\naleat.sym.cle.crypt\n");
  // Neither the plain nor the .crypt archive is left in the work folder.
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip"));
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip.crypt"));
  // Once the export has ended, the launch button is enabled again and the progress bar is hidden.
  EXPECT_TRUE(e->findChild<QPushButton*>("launchButton")->isEnabled());
  EXPECT_FALSE(e->findChild<QProgressBar*>("progress")->isVisible());
}

}  // namespace
