// The "Aide" menu (the guide in a window of the program, the version) and
// kestro started without a graphical display.
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>
#include <map>

#include "common/version.h"
#include "kestro/gui/display.h"
#include "kestro/gui/guide_window.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/message_box.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using kestro::gui::GuideWindow;
using kestro::gui::LaunchWindow;
using pmsi::qt::MessageBox;

class Help : public guitest::ScriptedDialogs {
 protected:
  guitest::ProgramDir prog_;
  guitest::RecordingProcesses processes_;
};

TEST_F(Help, GuideOpensInAWindowAndFollowsItsLinks) {
  fs::create_directories(prog_.path() / "guide");
  guitest::write_bytes(prog_.path() / "guide" / "README.md",
                       "# Guide de l'utilisateur\n\n[L'export](export.md)\n");
  guitest::write_bytes(prog_.path() / "guide" / "export.md", "# L'export pour la tutelle\n");
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  w.findChild<QAction*>("guideAction")->trigger();
  GuideWindow* g = w.guideWindow();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->isVisible());
  EXPECT_EQ(g->windowTitle(), "Guide d'utilisation");
  QTextBrowser* text = g->browser();
  EXPECT_TRUE(text->toPlainText().startsWith("Guide de l'utilisateur")) << text->toPlainText().toStdString();

  text->setSource(text->source().resolved(QUrl("export.md")));
  EXPECT_TRUE(text->toPlainText().startsWith("L'export pour la tutelle"))
      << text->toPlainText().toStdString();
  QTest::mouseClick(g->findChild<QPushButton*>("guideBack"), Qt::LeftButton);
  EXPECT_TRUE(text->toPlainText().startsWith("Guide de l'utilisateur"));

  // One window: the menu shows the same again.
  w.findChild<QAction*>("guideAction")->trigger();
  EXPECT_EQ(w.guideWindow(), g);
  EXPECT_TRUE(MessageBox::log().empty());
}

// The build's program folder holds the guide of the sources, which reads as
// the French it is written in.
TEST(GuidePlaces, TheBuildsProgramFolderHasTheGuide) {
  const std::string index = kestro::gui::guide_index(PMSI_PROGRAM_DIR);
  ASSERT_EQ(index, kestro::gui::guide_places(PMSI_PROGRAM_DIR).front());
  GuideWindow g(index);
  EXPECT_TRUE(g.browser()->toPlainText().startsWith("Guide de l'utilisateur — PMSI SSR"))
      << g.browser()->toPlainText().left(80).toStdString();
  EXPECT_EQ(kestro::gui::guide_places("/opt/pmsi-ssr").back(), "/usr/share/doc/pmsi-ssr/guide/README.md");
}

TEST_F(Help, NoGuideIsSaid) {
  if (!kestro::gui::guide_index(prog_.path().string()).empty())
    GTEST_SKIP() << "the package's guide is installed";
  LaunchWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("guideAction")->trigger();
  EXPECT_EQ(w.guideWindow(), nullptr);
  ASSERT_EQ(MessageBox::log().size(), 1u);
  EXPECT_EQ(MessageBox::log()[0].text, kestro::help_texts::kGuideMissing);
}

TEST_F(Help, AboutGivesTheVersion) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.findChild<QAction*>("aboutAction")->trigger();
  ASSERT_EQ(MessageBox::log().size(), 1u);
  const pmsi::Message& m = MessageBox::log()[0];
  EXPECT_EQ(m.title, "À propos de kestro");
  EXPECT_EQ(m.icon, pmsi::Icon::information);
  EXPECT_EQ(m.text.rfind(std::string("kestro, version ") + pmsi::kVersion + " ", 0), 0u) << m.text;
  EXPECT_NE(m.text.find("kestro-cli"), std::string::npos);
}

struct DisplayCase {
  const char* name;
  std::map<std::string, std::string> env;
  bool available;
};

class Display : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Display, IsThereOrSaidMissing) {
  const DisplayCase c = GetParam();
  auto missing = kestro::gui::missing_display([&](const char* name) -> const char* {
    auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(!missing, c.available);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, Display,
    ::testing::Values(
        DisplayCase{"Nothing", {}, false}, DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}}, false},
        DisplayCase{"X11", {{"DISPLAY", ":0"}}, true},
        DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        DisplayCase{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, false},
        DisplayCase{"XcbWithOptions", {{"QT_QPA_PLATFORM", "xcb:dpi=96"}, {"DISPLAY", ":1"}}, true},
        DisplayCase{"WaylandThenXcb", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, true},
        DisplayCase{"WaylandEglWithout", {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":1"}}, false},
        DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        DisplayCase{"Vnc", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The program itself, started with an environment without a display, or
// with one that does not answer: French, and a failure the caller sees.
struct NoDisplayRun {
  const char* name;
  const char* env;  // for env -i
  const char* first_line;
};

class WithoutDisplay : public ::testing::TestWithParam<NoDisplayRun> {};

TEST_P(WithoutDisplay, KestroSaysItInFrenchAndFails) {
  const NoDisplayRun c = GetParam();
  const guitest::ProgramDir prog;
  const std::string command =
      std::string("env -i HOME='") + prog.str() + "' " + c.env + " '" PMSI_PROGRAM_DIR "/kestro' 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), kestro::gui::kNoDisplayExit) << out;
  EXPECT_EQ(out, std::string(c.first_line) + kestro::help_texts::kUseTheCommandLine);
}

INSTANTIATE_TEST_SUITE_P(
    Program, WithoutDisplay,
    ::testing::Values(NoDisplayRun{"NoDisplay", "", kestro::help_texts::kNoDisplay},
                      NoDisplayRun{"X11Asked", "QT_QPA_PLATFORM=xcb", kestro::help_texts::kNoDisplay},
                      NoDisplayRun{
                          "DisplayNotAnswering", "DISPLAY=:4711",
                          "kestro : ce programme a besoin d'un affichage graphique, et celui qui est "
                          "indiqué ne répond pas (DISPLAY=:4711).\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
