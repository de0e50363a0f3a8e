// The main window on its own: start-up, the check box, the browse buttons,
// the launch refusals and the viewing menu, all through the dialog seams.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "kestro/gui/launch_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"
#include "qt_common/qt_translations.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramDir;
using guitest::RecordingProcesses;
using kestro::Control;
using kestro::gui::LaunchWindow;
using pmsi::Answer;
using pmsi::Icon;
using pmsi::qt::FileDialog;
using pmsi::qt::MessageBox;

template <class W>
W* child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

QStringList items(QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

QStringList captions(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

class KestroWindow : public guitest::ScriptedDialogs {
 protected:
  ProgramDir prog_;
  RecordingProcesses processes_;
};

TEST_F(KestroWindow, StartsAsTheUserFirstSeesIt) {
  LaunchWindow w(prog_.path().string(), processes_);
  EXPECT_EQ(w.windowTitle(), "Verdan Version");
  EXPECT_EQ(child<QLabel>(w, "Label2")->text(), "Verdan Version 3.2");
  EXPECT_TRUE(fs::is_directory(prog_.wks()));
  // The status line says where the results will be.
  EXPECT_EQ(child<QLabel>(w, "step")->text().toStdString(), "Dossier de travail : " + prog_.wks().string());

  QComboBox* semester = child<QComboBox>(w, "semesterCombo");
  QComboBox* year = child<QComboBox>(w, "yearCombo");
  EXPECT_EQ(items(semester), QStringList({"Premier Semestre", "Deuxième Semestre"}));
  EXPECT_EQ(items(year), QStringList({"1998", "1999", "2000", "2001", "2002", "2003"}));
  EXPECT_EQ(semester->currentText(), "Premier Semestre");
  EXPECT_EQ(year->currentText(), "2001");
  EXPECT_FALSE(semester->isEditable());

  EXPECT_TRUE(child<QCheckBox>(w, "useHospPmsiCheck")->isChecked());
  for (const char* name : {"hospPmsiGroup", "hospPmsiLabel", "hospPmsiEdit", "browseHospPmsiButton"})
    EXPECT_TRUE(child<QWidget>(w, name)->isEnabled()) << name;
  for (const char* name : {"rhsEdit", "anoHospEdit", "hospPmsiEdit"})
    EXPECT_EQ(child<QLineEdit>(w, name)->text(), "*.*") << name;
  EXPECT_EQ(child<QPushButton>(w, "launchButton")->text(), "Lancer ");
  EXPECT_EQ(child<QPushButton>(w, "quitButton")->text(), "Quitter");
  EXPECT_EQ(child<QCheckBox>(w, "useHospPmsiCheck")->text(), "Utilisation d'un fichier HOSP-PMSI");

  // Each with its mnemonic (Alt+V opens "Visualiser"), the help last.
  QStringList bar;
  for (QAction* a : w.menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar, QStringList({"&Visualiser", "&Export", "&Quitter", "&Aide"}));
  EXPECT_EQ(captions(child<QMenu>(w, "mnuex_vis")),
            QStringList({"Compte-rendu Verdan", "Erreur de format de RHS", "Erreur sur les séquences de RHS",
                         "Différences de groupage", "Compte-rendu chainage", "Erreurs chainage",
                         "Bilan du traitement"}));
  EXPECT_EQ(captions(child<QMenu>(w, "mnuexp")), QStringList({"Envoi Tutelle"}));
  EXPECT_EQ(captions(child<QMenu>(w, "mnuaide")), QStringList({"Guide d'utilisation", "À propos"}));
  EXPECT_TRUE(MessageBox::log().empty());
}

TEST_F(KestroWindow, LaysOutTheControlsWhereTheyBelong) {
  LaunchWindow w(prog_.path().string(), processes_);
  // Twips / 15 at 96 dpi.
  const struct {
    const char* name;
    QRect rect;
  } cases[] = {{"semesterCombo", {64, 72, 153, 21}},    {"rhsEdit", {152, 104, 321, 19}},
               {"browseRhsButton", {480, 104, 81, 23}}, {"useHospPmsiCheck", {24, 152, 273, 17}},
               {"hospPmsiGroup", {8, 168, 561, 65}},    {"hospPmsiEdit", {144, 25, 321, 19}},
               {"launchButton", {128, 248, 153, 25}},   {"quitButton", {344, 248, 153, 25}}};
  for (const auto& c : cases) EXPECT_EQ(child<QWidget>(w, c.name)->geometry(), c.rect) << c.name;
  const QColor green(128, 255, 128);
  for (const char* name : {"client", "hospPmsiGroup", "useHospPmsiCheck", "Label1"})
    EXPECT_EQ(child<QWidget>(w, name)->palette().color(QPalette::Window), green) << name;
}

TEST_F(KestroWindow, CheckBoxTogglesTheHospPmsiGroup) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  QCheckBox* check = child<QCheckBox>(w, "useHospPmsiCheck");
  const char* group[] = {"hospPmsiGroup", "hospPmsiLabel", "hospPmsiEdit", "browseHospPmsiButton"};
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(check->isChecked());
  for (const char* name : group) EXPECT_FALSE(child<QWidget>(w, name)->isEnabled()) << name;
  QTest::mouseClick(check, Qt::LeftButton);
  for (const char* name : group) EXPECT_TRUE(child<QWidget>(w, name)->isEnabled()) << name;
}

struct BrowseCase {
  const char* button;
  const char* box;
  const char* title;
  const char* filter;
};

class BrowseButton : public KestroWindow, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseButton, ButtonAndDoubleClickShowTheDialogAndFillTheBox) {
  const BrowseCase c = GetParam();
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  QLineEdit* box = child<QLineEdit>(w, c.box);
  const fs::path folder = prog_.path() / "dossier avec blancs";
  fs::create_directories(folder);
  const std::string chosen = (folder / "fichier.2001.txt").string();

  FileDialog::setNextFileName(chosen);
  QTest::mouseClick(child<QPushButton>(w, c.button), Qt::LeftButton);
  EXPECT_EQ(box->text().toStdString(), chosen);

  // Cancelled: the box gets the initial pattern back.
  QTest::mouseDClick(box, Qt::LeftButton);
  EXPECT_EQ(box->text(), "*.*");

  ASSERT_EQ(FileDialog::log().size(), 2u);
  for (const pmsi::FileChoice& d : FileDialog::log()) {
    EXPECT_EQ(d.title, c.title);
    EXPECT_EQ(d.filter, c.filter);
    EXPECT_EQ(d.default_ext, ".*");
    EXPECT_EQ(d.initial_name, "*.*");
  }
  // The first choice opens in the home folder, not among the programs; the
  // next where the last one ended.
  EXPECT_EQ(FileDialog::log()[0].start_dir, QDir::homePath().toStdString());
  EXPECT_EQ(FileDialog::log()[1].start_dir, folder.string());
  EXPECT_TRUE(MessageBox::log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, BrowseButton,
    ::testing::Values(BrowseCase{"browseRhsButton", "rhsEdit", "Choix du fichier de RHS",
                                 "Fichier de RHS (*.*)"},
                      BrowseCase{"browseAnoHospButton", "anoHospEdit", "Choix du fichier ANO-HOSP",
                                 "Fichier de ANO-HOSP (*.*)"},
                      BrowseCase{"browseHospPmsiButton", "hospPmsiEdit", "Choix du fichier HOSP-PMSI",
                                 "Fichier de HOSP-PMSI (*.*)"}),
    [](const auto& p) { return std::string(p.param.box); });

TEST(FileDialogFilter, StarDotStarListsEveryFileUnderItsOwnCaption) {
  EXPECT_EQ(FileDialog::qtFilter("Fichier de RHS (*.*)"), "Fichier de RHS (*.*) (*)");
  EXPECT_EQ(FileDialog::qtFilter("Fichier de RHA (*.rha)"), "Fichier de RHA (*.rha)");
}

// The texts Qt writes itself, such as the button of the open-file dialog once
// a folder is typed in, are French like every other text.
TEST(QtTranslations, TheFileDialogsOwnTextsAreFrench) {
  QTranslator* french = pmsi::qt::install_qt_translations(*QCoreApplication::instance());
  if (!french)
    GTEST_SKIP() << "qtbase_fr.qm absent from "
                 << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
                 << " (Debian package qt6-translations-l10n)";
  ProgramDir prog;
  QString accept_text;
  QTimer person;
  person.setInterval(10);
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(prog.path().string()));
    if (QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open))
      accept_text = open->text();
    dialog->reject();
  });
  person.start();
  FileDialog::open(nullptr, kestro::Frontend::browse_dialog(Control::rhs, prog.path().string()));
  person.stop();
  QCoreApplication::removeTranslator(french);
  delete french;
  EXPECT_EQ(accept_text.remove(QLatin1Char('&')), "Ouvrir");
}

// One refused launch: the boxes shown, the control that gets the focus.
struct RefusalCase {
  const char* name;
  std::string rhs;  // "@" stands for a file of the program directory
  std::string ano;
  std::string hosp;
  bool use_hosp_pmsi;
  std::vector<std::string> messages;
  std::vector<pmsi::Icon> icons;
  const char* focus;
  std::vector<pmsi::Answer> answers = {};
};

class LaunchRefusal : public KestroWindow, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LaunchRefusal, ShowsItsMessageAndPutsTheFocusBack) {
  const RefusalCase c = GetParam();
  guitest::write_bytes(prog_.path() / "rhs.txt", "012345678X99 rest of the first line\r\n");
  guitest::write_bytes(prog_.path() / "anohosp.txt", "x\r\n");
  const auto place = [&](std::string s) {
    if (!s.empty() && s[0] == '@') s = (prog_.path() / s.substr(1)).string();
    return QString::fromStdString(s);
  };
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  child<QLineEdit>(w, "rhsEdit")->setText(place(c.rhs));
  child<QLineEdit>(w, "anoHospEdit")->setText(place(c.ano));
  child<QLineEdit>(w, "hospPmsiEdit")->setText(place(c.hosp));
  child<QCheckBox>(w, "useHospPmsiCheck")->setChecked(c.use_hosp_pmsi);
  child<QPushButton>(w, "quitButton")->setFocus();
  for (pmsi::Answer a : c.answers) MessageBox::setNextAnswer(a);

  QSignalSpy finished(&w, &LaunchWindow::launchFinished);
  QTest::mouseClick(child<QPushButton>(w, "launchButton"), Qt::LeftButton);
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));

  EXPECT_EQ(finished.front().front().value<kestro::LaunchEnd>(), kestro::LaunchEnd::refused);
  ASSERT_EQ(message_texts(), c.messages);
  for (std::size_t i = 0; i < c.icons.size(); ++i) {
    EXPECT_EQ(MessageBox::log()[i].icon, c.icons[i]) << i;
    EXPECT_EQ(MessageBox::log()[i].title.rfind("Verdan ", 0), 0u) << MessageBox::log()[i].title;
  }
  EXPECT_TRUE(processes_.waited().empty());
  EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(w, c.focus));
  EXPECT_TRUE(child<QPushButton>(w, "launchButton")->isEnabled());
}

const std::string kNoChaining = "Voulez allez lancer VERDAN sans faire de chainage";

INSTANTIATE_TEST_SUITE_P(
    Window, LaunchRefusal,
    ::testing::Values(
        RefusalCase{"NoRhsFile",
                    "",
                    "*.*",
                    "*.*",
                    true,
                    {"Fichier de RHS non renseigné"},
                    {pmsi::Icon::stop},
                    "rhsEdit"},
        RefusalCase{"HospPmsiMissing",
                    "@rhs.txt",
                    "@anohosp.txt",
                    "*.*",
                    true,
                    {"Nom du fichier HOSP-PMSI non renseigné"},
                    {pmsi::Icon::stop},
                    "hospPmsiEdit"},
        RefusalCase{"AnoHospMissing",
                    "@rhs.txt",
                    "*.*",
                    "@anohosp.txt",
                    true,
                    {"Nom du fichier ANO-HOSP non renseigné"},
                    {pmsi::Icon::stop},
                    "anoHospEdit"},
        RefusalCase{"NoChainingCancelled",
                    "@rhs.txt",
                    "",
                    "",
                    true,
                    {kNoChaining},
                    {pmsi::Icon::none},
                    "anoHospEdit",
                    {pmsi::Answer::cancel}},
        RefusalCase{"StarDotStarRhs",
                    "*.*",
                    "*.*",
                    "*.*",
                    false,
                    {kNoChaining, "Nom de Fichier incorrect"},
                    {pmsi::Icon::none, pmsi::Icon::stop},
                    "rhsEdit",
                    {pmsi::Answer::ok}},
        RefusalCase{"RelativeRhs",
                    "./rhs.txt",
                    "@anohosp.txt",
                    "*.*",
                    false,
                    {"Nom de Fichier incorrect"},
                    {pmsi::Icon::stop},
                    "rhsEdit"},
        RefusalCase{"RhsNotFound",
                    "@absent.txt",
                    "@anohosp.txt",
                    "*.*",
                    false,
                    {"Fichier introuvable ", "Fichier introuvable !"},
                    {pmsi::Icon::stop, pmsi::Icon::stop},
                    "rhsEdit"},
        RefusalCase{"WrongFormatCode",
                    "@rhs.txt",
                    "*.*",
                    "*.*",
                    false,
                    {kNoChaining,
                     "Attention ! type de fichier incorrect (1er enregistrement) : X99\r\nType attendu est "
                     "M01 ou M11 "},
                    {pmsi::Icon::none, pmsi::Icon::stop},
                    "rhsEdit",
                    {pmsi::Answer::ok}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KestroWindow, ViewingMenuShowsTheLastRunsFilesThatExist) {
  LaunchWindow w(prog_.path().string(), processes_);
  const char* entries[] = {"viewReportAction",      "viewFormatErrorsAction",   "viewSequenceErrorsAction",
                           "viewDifferencesAction", "viewChainingReportAction", "viewChainingErrorsAction"};

  // Before any launch the names are W/.log and so on: nothing to show.
  for (const char* e : entries) child<QAction>(w, e)->trigger();
  EXPECT_TRUE(processes_.started().empty());

  w.frontend().state().base_name = "rhs";
  guitest::write_bytes(prog_.wks() / "rhs.log", "log");
  guitest::write_bytes(prog_.wks() / "rhs.dif", "dif");
  guitest::write_bytes(prog_.wks() / "rhs.chainage.err", "err");
  for (const char* e : entries) child<QAction>(w, e)->trigger();
  child<QAction>(w, "viewReportAction")->trigger();

  const std::string viewer = w.frontend().viewer();
  const auto shown = [&](const char* name) {
    return std::vector<std::string>{viewer, (prog_.wks() / name).string()};
  };
  EXPECT_EQ(processes_.started(),
            (std::vector<std::vector<std::string>>{shown("rhs.log"), shown("rhs.dif"),
                                                   shown("rhs.chainage.err"), shown("rhs.log")}));
  EXPECT_TRUE(MessageBox::log().empty());
}

// A viewer that cannot be started: the report is not silently left unshown.
TEST_F(KestroWindow, NoViewerSaysWhichFileItCouldNotShow) {
  struct NoViewer : RecordingProcesses {
    pmsi::Status start(const kestro::CommandLine&) override {
      return pmsi::Error{"No such file or directory"};
    }
  } processes;
  LaunchWindow w(prog_.path().string(), processes);
  w.frontend().state().base_name = "rhs";
  guitest::write_bytes(prog_.wks() / "rhs.log", "log");
  child<QAction>(w, "viewReportAction")->trigger();
  ASSERT_EQ(message_texts().size(), 1u);
  EXPECT_EQ(message_texts()[0], "Impossible d'afficher " + (prog_.wks() / "rhs.log").string() +
                                    " : aucun visualiseur (définissez KESTRO_VIEWER ou installez xdg-open).");
}

}  // namespace
