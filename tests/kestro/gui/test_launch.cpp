// Whole launches from the window: one through the real programs, and runs
// caught in the middle to see the window live, locked and closing politely.
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "kestro/gui/bilan_window.h"
#include "kestro/gui/export_window.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/message_box.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramDir;
using kestro::LaunchEnd;
using kestro::gui::LaunchWindow;
using pmsi::Answer;
using pmsi::Icon;
using pmsi::qt::MessageBox;

const fs::path kChainCase = fs::path(GUI_FIXTURES) / "chain_mode1";

template <class W>
W* child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

// KESTRO_VIEWER names a script that records the files it is asked to show.
class RecordingViewer {
 public:
  explicit RecordingViewer(const fs::path& dir) : script_(dir / "viewer.sh"), record_(dir / "viewed.txt") {
    guitest::write_bytes(script_, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record_.string() + "'\n");
    ::chmod(script_.c_str(), 0755);
    ::setenv("KESTRO_VIEWER", script_.c_str(), 1);
  }
  ~RecordingViewer() { ::unsetenv("KESTRO_VIEWER"); }
  std::string shown() const { return guitest::read_bytes(record_); }

 private:
  fs::path script_, record_;
};

class WindowLaunch : public guitest::ScriptedDialogs {};

TEST_F(WindowLaunch, ModeOneRunsThroughTheRealProgramsAndShowsBothReports) {
  ProgramDir prog(true);
  RecordingViewer viewer(prog.path());
  const fs::path folder = prog.path() / "données RHS";
  fs::create_directories(folder);
  fs::copy_file(kChainCase / "rhs.txt", folder / "chain.txt");
  fs::copy_file(kChainCase / "anohosp.txt", prog.path() / "anohosp.txt");

  LaunchWindow w(prog.path().string());
  w.show();
  child<QLineEdit>(w, "rhsEdit")->setText(QString::fromStdString((folder / "chain.txt").string()));
  child<QLineEdit>(w, "anoHospEdit")->setText(QString::fromStdString((prog.path() / "anohosp.txt").string()));
  child<QCheckBox>(w, "useHospPmsiCheck")->setChecked(false);
  child<QComboBox>(w, "yearCombo")->setCurrentText("1999");

  // While the closing message waits the run is over: neither the time nor
  // the bar may go on moving.
  struct {
    bool shown = false, clock = true, bar = true;
  } at_closing;
  MessageBox::setObserver([&](const pmsi::Message& m) {
    if (m.text.rfind("Génération des fichiers", 0) == 0)
      at_closing = {true, child<QTimer>(w, "clock")->isActive(),
                    child<QProgressBar>(w, "progress")->isVisible()};
  });

  QSignalSpy finished(&w, &LaunchWindow::launchFinished);
  QTest::mouseClick(child<QPushButton>(w, "launchButton"), Qt::LeftButton);
  EXPECT_FALSE(child<QPushButton>(w, "launchButton")->isEnabled());
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));

  EXPECT_EQ(finished.front().front().value<LaunchEnd>(), LaunchEnd::completed);
  EXPECT_TRUE(at_closing.shown);
  EXPECT_FALSE(at_closing.clock);
  EXPECT_FALSE(at_closing.bar);
  ASSERT_FALSE(MessageBox::log().empty());
  const pmsi::Message& last = MessageBox::log().back();
  EXPECT_EQ(last.text.rfind("Génération des fichiers de RHA et de SRHA terminée.\r\n", 0), 0u) << last.text;
  EXPECT_EQ(last.icon, pmsi::Icon::information);
  for (const pmsi::Message& m : MessageBox::log()) EXPECT_NE(m.icon, pmsi::Icon::stop) << m.text;

  for (const char* name :
       {"chain.log", "chain.rha", "chain.sha", "chain.ano", "chain.chainage.log", "chain.chainage.err"})
    EXPECT_TRUE(fs::exists(prog.wks() / name)) << name;
  for (const char* name : {"srhab.$$$", "hospmsi.$$$", "ANO-PMSI.$$$"})
    EXPECT_FALSE(fs::exists(prog.wks() / name)) << name;
  EXPECT_EQ(w.frontend().state().base_name, "chain");
  EXPECT_EQ(w.frontend().state().chaining_mode, 1);

  // The viewer runs on its own: wait for it to write down what it was given.
  const std::string expected =
      (prog.wks() / "chain.log").string() + "\n" + (prog.wks() / "chain.chainage.log").string() + "\n";
  EXPECT_TRUE(guitest::wait_until([&] { return viewer.shown().size() >= expected.size(); }));
  EXPECT_EQ(viewer.shown(), expected);

  EXPECT_TRUE(child<QPushButton>(w, "launchButton")->isEnabled());
  EXPECT_FALSE(child<QProgressBar>(w, "progress")->isVisible());
  EXPECT_FALSE(child<QTimer>(w, "clock")->isActive());
  EXPECT_FALSE(child<QLabel>(w, "elapsed")->isVisible());
  EXPECT_FALSE(child<QLabel>(w, "step")->text().isEmpty());

  // The launch grouped: its Bilan opens beside the main window.
  ASSERT_NE(w.bilanWindow(), nullptr);
  EXPECT_TRUE(w.bilanWindow()->isVisible());
  EXPECT_EQ(w.bilanWindow()->windowTitle(), "Bilan du traitement - chain");
}

// A launch without chaining held inside the grouper's run.
class HeldRun : public guitest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ScriptedDialogs::SetUp();
    fs::copy_file(kChainCase / "rhs.txt", prog_.path() / "rhs.txt");
  }
  ProgramDir prog_{true};
  guitest::GatedProcesses processes_;
};

// The window answers, nothing can start a second launch, and closing waits
// for the end of the run.
class HeldLaunch : public HeldRun, public ::testing::WithParamInterface<pmsi::Answer> {};

TEST_P(HeldLaunch, LocksTheInputsAndClosesOnlyWhenTheRunEnds) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  child<QAction>(w, "exportAction")->trigger();
  QPushButton* export_lancer = w.exportWindow()->findChild<QPushButton*>("launchButton");
  child<QLineEdit>(w, "rhsEdit")->setText(QString::fromStdString((prog_.path() / "rhs.txt").string()));
  child<QCheckBox>(w, "useHospPmsiCheck")->setChecked(false);
  child<QComboBox>(w, "semesterCombo")->setCurrentIndex(1);
  child<QComboBox>(w, "yearCombo")->setCurrentText("2003");
  MessageBox::setNextAnswer(pmsi::Answer::ok);  // no chaining

  QSignalSpy finished(&w, &LaunchWindow::launchFinished);
  QTest::mouseClick(child<QPushButton>(w, "launchButton"), Qt::LeftButton);
  ASSERT_TRUE(guitest::wait_until([&] { return processes_.entered(); }));
  ASSERT_TRUE(guitest::wait_until(
      [&] { return child<QLabel>(w, "step")->text() == QStringLiteral("Lancement de VERDAN ..."); }));

  EXPECT_TRUE(w.running());
  for (const char* name : {"launchButton", "browseRhsButton", "browseAnoHospButton", "browseHospPmsiButton",
                           "rhsEdit", "anoHospEdit", "hospPmsiEdit"})
    EXPECT_FALSE(child<QWidget>(w, name)->isEnabled()) << name;
  EXPECT_FALSE(child<QAction>(w, "exportAction")->isEnabled());
  EXPECT_FALSE(export_lancer->isEnabled());  // both work in the same folder
  EXPECT_TRUE(child<QProgressBar>(w, "progress")->isVisible());
  EXPECT_TRUE(child<QLabel>(w, "elapsed")->isVisible());
  // A double click on a locked box opens nothing.
  QTest::mouseDClick(child<QLineEdit>(w, "rhsEdit"), Qt::LeftButton);
  EXPECT_EQ(finished.count(), 0);

  // "Quitter" of the menu bar asks the same; Non leaves everything as it was.
  MessageBox::setNextAnswer(pmsi::Answer::no);
  child<QAction>(w, "quitAction")->trigger();
  EXPECT_EQ(MessageBox::log().back().text, kestro::gui::kRunningQuestion);
  EXPECT_TRUE(w.isVisible());

  MessageBox::setNextAnswer(GetParam());
  EXPECT_FALSE(w.close());
  EXPECT_EQ(MessageBox::log().back().text, kestro::gui::kRunningQuestion);
  EXPECT_EQ(MessageBox::log().back().icon, pmsi::Icon::question);
  EXPECT_EQ(MessageBox::log().back().buttons, pmsi::Buttons::yes_no);
  EXPECT_TRUE(w.isVisible());

  processes_.release();
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  EXPECT_EQ(w.isVisible(), GetParam() == pmsi::Answer::no);
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(child<QPushButton>(w, "launchButton")->isEnabled());
  EXPECT_TRUE(export_lancer->isEnabled());

  // The window's choices reached the grouper's command line, one argument each.
  ASSERT_FALSE(processes_.waited().empty());
  EXPECT_EQ(processes_.waited().front(),
            (std::vector<std::string>{(prog_.path() / "verdan").string(), (prog_.path() / "rhs.txt").string(),
                                      "rhs", "2", "2003", "0"}));
}

INSTANTIATE_TEST_SUITE_P(CloseAnswer, HeldLaunch, ::testing::Values(pmsi::Answer::yes, pmsi::Answer::no),
                         [](const auto& p) { return p.param == pmsi::Answer::yes ? "Oui" : "Non"; });

// The quit question still up when the run ends asks about nothing any more:
// it goes by itself, and the program stays open, ready for the next launch.
enum class QuitBy { window, menu };
class QuitQuestionAtRunEnd : public HeldRun, public ::testing::WithParamInterface<QuitBy> {};

TEST_P(QuitQuestionAtRunEnd, GoesAwayAndTheProgramStaysOpen) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  child<QLineEdit>(w, "rhsEdit")->setText(QString::fromStdString((prog_.path() / "rhs.txt").string()));
  child<QCheckBox>(w, "useHospPmsiCheck")->setChecked(false);
  MessageBox::setNextAnswer(pmsi::Answer::ok);  // no chaining
  QSignalSpy finished(&w, &LaunchWindow::launchFinished);
  QTest::mouseClick(child<QPushButton>(w, "launchButton"), Qt::LeftButton);
  ASSERT_TRUE(guitest::wait_until([&] { return processes_.entered(); }));
  // The report is there for the viewer: the run ends without another box.
  guitest::write_bytes(prog_.wks() / "rhs.log", "log");

  // From here the question is a real box; a person answers it only if it is
  // still up once the run is over, with Oui as in the report of the fault.
  MessageBox::setScripted(false);
  bool asked = false, up_after_end = false;
  std::vector<QString> others;
  QTimer person;
  person.setInterval(10);
  QObject::connect(&person, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (box->text() != QString::fromUtf8(kestro::gui::kRunningQuestion)) {
      others.push_back(box->text());
      box->accept();
    } else if (finished.count() > 0) {
      up_after_end = true;
      box->button(QMessageBox::Yes)->click();
    } else if (!asked) {
      asked = true;
      processes_.release();
    }
  });
  person.start();
  if (GetParam() == QuitBy::window)
    EXPECT_FALSE(w.close());
  else
    child<QAction>(w, "quitAction")->trigger();
  person.stop();

  EXPECT_TRUE(asked);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(up_after_end);
  EXPECT_TRUE(others.empty()) << others.size() << " other boxes";
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(child<QPushButton>(w, "launchButton")->isEnabled());
  // Ready: closing now asks nothing.
  const std::size_t boxes = MessageBox::log().size();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(MessageBox::log().size(), boxes);
}

INSTANTIATE_TEST_SUITE_P(Window, QuitQuestionAtRunEnd, ::testing::Values(QuitBy::window, QuitBy::menu),
                         [](const auto& p) { return p.param == QuitBy::window ? "Close" : "QuitMenu"; });

}  // namespace
