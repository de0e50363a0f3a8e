// The Visualiser menu, the viewer choice and the browse buttons.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"

namespace kestro::test {
namespace {

// Before a launch nothing is shown. Once base_name is set, each menu entry shows its report from
// the working folder by its full path, and an entry whose file is absent does nothing.
TEST(Viewing, MenuEntriesOpenTheFilesOfTheLastLaunch) {
  ProgramDir prog;
  ScriptedUi ui;
  RecordingProcesses processes;
  Frontend f(prog.str(), ui, processes);
  f.start();
  // Before any launch N is empty: W/.log and the like do not exist.
  f.view(ViewEntry::genlog);
  EXPECT_TRUE(ui.log.empty());

  // Setting base_name by hand gives the menu a last launch without running one. The space in the
  // name checks that paths are kept whole.
  f.state().base_name = "mon rhs";
  // Five of the six reports get a one-line CRLF file. Nothing is written for errch, so its case
  // below expects no UI event.
  for (const char* ext : {".log", ".fmt.err", ".suite.err", ".dif", ".chainage.log"})
    write_bytes(prog.wks() / (std::string("mon rhs") + ext), "x\r\n");
  struct Case {
    ViewEntry entry;
    const char* shown;  // nullptr: absent, nothing happens
  };
  for (const Case& c : std::vector<Case>{{ViewEntry::genlog, "mon rhs.log"},
                                         {ViewEntry::fmterr, "mon rhs.fmt.err"},
                                         {ViewEntry::seq, "mon rhs.suite.err"},
                                         {ViewEntry::diff, "mon rhs.dif"},
                                         {ViewEntry::logch, "mon rhs.chainage.log"},
                                         {ViewEntry::errch, nullptr}}) {
    // Cleared for each case, so each check sees only the event its own entry caused.
    ui.log.clear();
    f.view(c.entry);
    if (!c.shown) {
      EXPECT_TRUE(ui.log.empty());
      continue;
    }
    // Exactly one "show" event, whose text is the report's full path, e.g. wks/mon rhs.dif for
    // diff.
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].kind, "show");
    EXPECT_EQ(ui.log[0].text, (prog.wks() / c.shown).string());
  }
  // The same entry twice starts two viewers, each with the file as one word.
  f.start_viewer((prog.wks() / "mon rhs.log").string());
  f.start_viewer((prog.wks() / "mon rhs.log").string());
  ASSERT_EQ(processes.started.size(), 2u);
  // Both starts are recorded. The argv is the viewer, then the path as a single element that is
  // not split at the space.
  EXPECT_EQ(processes.started[1],
            (std::vector<std::string>{f.viewer(), (prog.wks() / "mon rhs.log").string()}));
}

// Showing a file that does not exist gives exactly one message, with a stop icon and the program's
// title.
TEST(Viewing, ReportNotWrittenGivesItsMessage) {
  ProgramDir prog;
  ScriptedUi ui;
  Frontend f(prog.str(), ui);
  f.show((prog.wks() / "absent.log").string());
  ASSERT_EQ(ui.messages(), std::vector<std::string>{"Fichier non trouvé"});
  EXPECT_EQ(ui.of_kind("message")[0].title, "Verdan Version 3");
  EXPECT_EQ(ui.of_kind("message")[0].icon, pmsi::Icon::stop);
}

#ifndef _WIN32
// KESTRO_VIEWER is taken when the file it names exists, even though this one is not executable.
// Naming an absent file falls back to xdg-open.
TEST(Viewing, ViewerFromTheEnvironmentWhenItExists) {
  ProgramDir prog;
  ScriptedUi ui;
  fs::path viewer = prog.data() / "voir";
  write_bytes(viewer, "#!/bin/sh\n");
  setenv("KESTRO_VIEWER", viewer.c_str(), 1);
  Frontend a(prog.str(), ui);
  a.start();
  EXPECT_EQ(a.viewer(), viewer.string());
  setenv("KESTRO_VIEWER", (prog.data() / "absent").c_str(), 1);
  Frontend b(prog.str(), ui);
  b.start();
  EXPECT_EQ(b.viewer(), "xdg-open");
  // The environment belongs to the whole process, so it is cleared for the tests that follow.
  unsetenv("KESTRO_VIEWER");
}

// No viewer to start: the person is told which file stays unshown, instead of
// a report that silently never appears.
TEST(Viewing, NoViewerToStartSaysSoAndNamesTheFile) {
  ProgramDir prog;
  const std::string path = (prog.wks() / "mon rhs.log").string();
  write_bytes(path, "x\r\n");
  const fs::path not_a_program = prog.data() / "voir";
  write_bytes(not_a_program, "#!/bin/sh\n");  // not executable
  // PATH may be unset and getenv then gives null, so an empty string is kept instead.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Case {
    const char* name;
    std::string viewer_env;  // "" unset: xdg-open, looked up on an empty PATH
  };
  for (const Case& c : {Case{"xdg-open absent", ""}, Case{"viewer not executable", not_a_program.string()}}) {
    if (c.viewer_env.empty())
      unsetenv("KESTRO_VIEWER");
    else
      setenv("KESTRO_VIEWER", c.viewer_env.c_str(), 1);
    // PATH holds only the data folder, where there is no xdg-open, so the default viewer cannot be
    // found.
    setenv("PATH", prog.data().c_str(), 1);
    ScriptedUi ui;
    Frontend f(prog.str(), ui);
    f.start();
    f.start_viewer(path);
    // Restored before any check, because a failed ASSERT_EQ returns from the test and would leave
    // PATH changed.
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("KESTRO_VIEWER");
    EXPECT_EQ(
        ui.messages(),
        std::vector<std::string>{"Impossible d'afficher " + path +
                                 " : aucun visualiseur (définissez KESTRO_VIEWER ou installez xdg-open)."})
        << c.name;
    ASSERT_EQ(ui.of_kind("message").size(), 1u) << c.name;
    EXPECT_EQ(ui.of_kind("message")[0].title, "Verdan version 3");
    EXPECT_EQ(ui.of_kind("message")[0].icon, pmsi::Icon::exclamation);
  }
}
#endif

// The scripted dialog answers in order; its empty second answer is a cancel, after which
// ano_hosp_text reads *.*. All three dialogs start in the program directory with *.* as the name
// and .* as the extension.
TEST(Browse, DialogSettingsAndCancel) {
  ProgramDir prog;
  ScriptedUi ui;
  Frontend f(prog.str(), ui);
  ui.files = {"/d/rhs.txt", "", "/d/hosp.txt"};
  f.browse(Control::rhs);
  f.browse(Control::ano_hosp);
  f.browse(Control::hosp_pmsi);
  EXPECT_EQ(f.state().rhs_text, "/d/rhs.txt");
  EXPECT_EQ(f.state().ano_hosp_text, "*.*");
  EXPECT_EQ(f.state().hosp_pmsi_text, "/d/hosp.txt");
  ASSERT_EQ(ui.dialogs.size(), 3u);
  EXPECT_EQ(ui.dialogs[0].title, "Choix du fichier de RHS");
  EXPECT_EQ(ui.dialogs[0].filter, "Fichier de RHS (*.*)");
  EXPECT_EQ(ui.dialogs[1].title, "Choix du fichier ANO-HOSP");
  EXPECT_EQ(ui.dialogs[1].filter, "Fichier de ANO-HOSP (*.*)");
  EXPECT_EQ(ui.dialogs[2].title, "Choix du fichier HOSP-PMSI");
  EXPECT_EQ(ui.dialogs[2].filter, "Fichier de HOSP-PMSI (*.*)");
  for (const auto& d : ui.dialogs) {
    EXPECT_EQ(d.start_dir, prog.str());
    EXPECT_EQ(d.initial_name, "*.*");
    EXPECT_EQ(d.default_ext, ".*");
  }
}

// With wks removed first, start() must create it. The defaults are the first semester, the year
// 2001 and HOSP-PMSI in use.
TEST(StartUp, CreatesTheWorkingDirectory) {
  ProgramDir prog;
  fs::remove_all(prog.wks());
  ScriptedUi ui;
  Frontend f(prog.str(), ui);
  f.start();
  EXPECT_TRUE(fs::is_directory(prog.wks()));
  EXPECT_EQ(f.work_dir(), prog.wks().string());
  EXPECT_EQ(f.state().semester_index, 0);
  EXPECT_EQ(std::string(kYears[f.state().year_index]), "2001");
  EXPECT_TRUE(f.state().use_hosp_pmsi);
}

}  // namespace
}  // namespace kestro::test
