// A launch's lifetime as the machine sees it: one launch or export at a time
// in a working folder, programs that end with kestro-cli, an interrupted
// launch that leaves nothing running and nothing behind, and the programs'
// own lines on the terminal in UTF-8. kestro-cli runs as a process of its
// own with the real programs; a step is held open by a stand-in that says
// when it has started and waits to be stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "cli_process.h"
#include "support.h"

namespace kestro::test {
namespace {

using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

void executable(const fs::path& p, const std::string& script) {
  write_bytes(p, script);
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Puts a stand-in in place of a program of the directory (the real one
// stays beside it as NAME.real): it runs `setup`, writes its process number
// to `marker`, then runs `then`.
void stand_in(const ProgramDir& prog, const std::string& program, const fs::path& marker,
              const std::string& setup, const std::string& then) {
  fs::rename(prog.path() / program, prog.path() / (program + ".real"));
  const std::string m = marker.string();
  executable(prog.path() / program, "#!/bin/sh\n" + setup + "\necho $$ > '" + m + ".part' && mv '" + m +
                                        ".part' '" + m + "'\n" + then + "\n");
}

void restore(const ProgramDir& prog, const std::string& program) {
  fs::remove(prog.path() / program);
  fs::rename(prog.path() / (program + ".real"), prog.path() / program);
}

// The files of wks, with the program directory's path and the lines that
// tell when and how fast the run went left out.
Files results(const ProgramDir& prog) {
  Files files;
  for (const std::string& name : names_in(prog.wks())) {
    const std::string bytes = read_bytes(prog.wks() / name);
    std::string kept;
    std::size_t from = 0;
    while (from < bytes.size()) {
      std::size_t end = bytes.find('\n', from);
      end = end == std::string::npos ? bytes.size() : end + 1;
      std::string line = bytes.substr(from, end - from);
      from = end;
      if (line.find("Date de traitement : ") != std::string::npos || line.find("Dur\xe9"
                                                                               "e") != std::string::npos)
        continue;
      for (std::size_t at; (at = line.find(prog.str())) != std::string::npos;)
        line.replace(at, prog.str().size(), "<A>");
      kept += line;
    }
    files[name] = kept;
  }
  return files;
}

// The files of wks, byte for byte.
Files exact(const ProgramDir& prog) {
  Files files;
  for (const std::string& name : names_in(prog.wks())) files[name] = read_bytes(prog.wks() / name);
  return files;
}

// A working file of a launch, or a temporary of the sort engine or the
// export, or the chaining file that pairs a launch's RHA file for the export:
// nothing of the sort may stay after an interruption, as after a failure.
bool working_file(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const names[] = {
      "traitement.lck",   "etape1.log",    "etape1.err",       "srhab.$$$",         "hospmsi.$$$",
      "fich1.ssp",        "fich2.ssp",     "anohosp1b.srt",    "anohosp1.srt",      "hospmsi1.srt",
      "ano-pmsi.$$$",     "srhab.$$$.srt", "ano-pmsi.$$$.srt", "ano-pmsi.$$$.srt1", "arhssr.zip",
      "arhssr.zip.crypt", "etabcrypt.key", "$$$in.srt.recod",  "rhs.ano"};
  for (const char* n : names)
    if (name == n) return true;
  for (const char* end : {".tmp", ".part"})
    if (name.size() > std::strlen(end) && name.compare(name.size() - std::strlen(end), std::strlen(end), end) == 0)
      return true;
  return false;
}

// A semester of generated data and the files of a lone launch on it.
struct Reference {
  ProgramDir prog;
  fs::path rhs, ano;
  Files files;
  std::vector<std::string> launch;

  Reference() {
    rhs = prog.data() / "rhs.2003.txt";
    ano = prog.data() / "anohosp.txt";
    EXPECT_TRUE(generate_rhs(prog, rhs));
    EXPECT_EQ(
        run_tool(prog, "chaingen",
                 {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--repeat-admin", "2"}),
        0);
    launch = {"lancer",     "--rhs", rhs.string(), "--ano-hosp", ano.string(),
              "--semestre", "1",     "--annee",    "2003"};
    Cli cli(prog, launch);
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    files = results(prog);
  }
};

const Reference& reference() {
  static Reference r;
  return r;
}

// The launch ends at once, with its own status and line, whichever step it
// was at; its program is stopped, its working files go, and the next launch
// gives the files of a lone one.
struct Interruption {
  const char* step;  // "tri" for the RHS sort job, else the program held
  int signal;
  bool ignores_term = false;  // the program must be killed
};

class Interrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(Interrupted, StopsItsProgramLeavesNoWorkingFileAndTheNextLaunchIsClean) {
  const Interruption c = GetParam();
  const Reference& ref = reference();
  const bool sort = std::string(c.step) == "tri";
  ProgramDir prog;
  const fs::path marker = prog.data() / "held", asked = prog.data() / "asked";
  std::vector<std::string> env;
  const std::string engine = "libsortsol.so";
  if (sort) {
    fs::rename(prog.path() / engine, prog.path() / (engine + ".real"));
    fs::copy_file(fs::path(FAKE_ENGINE_DIR) / engine, prog.path() / engine);
    env.push_back("FAKE_SORTSOL_HOLD=" + marker.string());
  } else if (c.ignores_term) {
    stand_in(prog, c.step, marker, "trap '' TERM", "exec sleep 600");
  } else {
    // Asked to end, the program says so and still writes a last line to a
    // working file on its way out; it has begun its outputs (etape2 writes
    // the chaining file that would pair a partial RHA file for the export).
    stand_in(prog, c.step, marker,
             "printf 'partiel' > \"" + (prog.wks() / "rhs.ano").string() + "\"\n" +
                 "trap 'kill $p; echo fin >> \"" + (prog.wks() / "etape1.err").string() + "\"; echo >> \"" +
                 asked.string() + "\"; exit 143' TERM\nsleep 120 & p=$!",
             "wait $p");
  }
  Cli cli(prog, ref.launch, env);
  ASSERT_TRUE(appears(marker)) << cli.err();
  const pid_t held = sort ? 0 : std::stoi(read_bytes(marker));
  if (sort) {
    auto names = names_in(prog.wks());
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) {
      return n.rfind("$$$in.srt.ss", 0) == 0;
    })) << "the held job's run";
  }

  ::kill(cli.pid(), c.signal);
  EXPECT_EQ(cli.wait(), 128 + c.signal);
  const std::string err = cli.err();
  EXPECT_TRUE(err.size() >= 23 && err.compare(err.size() - 23, 23, "Traitement interrompu.\n") == 0) << err;
  EXPECT_EQ(cli.out().find("terminée"), std::string::npos);
  if (held) {
    EXPECT_TRUE(ends(held)) << c.step << " still running";
    EXPECT_EQ(fs::exists(asked), !c.ignores_term) << c.step << " not asked to end first";
  }
  for (const std::string& name : names_in(prog.wks()))
    EXPECT_FALSE(working_file(name)) << name << " left behind";

  if (sort) {
    fs::remove(prog.path() / engine);
    fs::rename(prog.path() / (engine + ".real"), prog.path() / engine);
  } else {
    restore(prog, c.step);
  }
  Cli again(prog, ref.launch);
  EXPECT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(results(prog), ref.files);
}

INSTANTIATE_TEST_SUITE_P(EachStep, Interrupted,
                         ::testing::Values(Interruption{"tri", SIGTERM}, Interruption{"tri", SIGINT},
                                           Interruption{"verdan", SIGTERM}, Interruption{"verdan", SIGINT},
                                           Interruption{"etape1", SIGTERM}, Interruption{"etape1", SIGINT},
                                           Interruption{"etape2", SIGTERM}, Interruption{"etape2", SIGINT},
                                           Interruption{"etape2", SIGHUP, true}));

TEST(Lifetime, KillNineOfKestroCliEndsItsProgram) {
  const Reference& ref = reference();
  ProgramDir prog;
  const fs::path marker = prog.data() / "held";
  stand_in(prog, "verdan", marker, "", "exec sleep 600");
  Cli cli(prog, ref.launch);
  ASSERT_TRUE(appears(marker)) << cli.err();
  const pid_t held = std::stoi(read_bytes(marker));
  ::kill(cli.pid(), SIGKILL);
  EXPECT_EQ(cli.wait(), 1000 + SIGKILL);
  EXPECT_TRUE(ends(held)) << "verdan outlived kestro-cli";

  restore(prog, "verdan");
  Cli again(prog, ref.launch);
  EXPECT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(results(prog), ref.files);
}

TEST(Lifetime, OneLaunchOrExportAtATimePerWorkingFolder) {
  const Reference& ref = reference();
  ProgramDir prog;
  // An earlier launch's results, for the export to find.
  {
    Cli earlier(prog, ref.launch);
    ASSERT_EQ(earlier.wait(), 0) << earlier.err();
  }
#ifdef KESTRO_EXPORT_BUILT
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"cles", "--prive", (prog.data() / "prive.pem").string(), "--pub",
                      (prog.path() / "pub.key").string(), "--bits", "2048", "--force"}),
            0);
#endif
  // The launch waits before the grouping until told to go on.
  const fs::path marker = prog.data() / "held", go = prog.data() / "go";
  stand_in(prog, "verdan", marker, "",
           "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done\nexec '" +
               (prog.path() / "verdan.real").string() + "' \"$@\"");
  Cli first(prog, ref.launch);
  ASSERT_TRUE(appears(marker)) << first.err();
  const Files during = exact(prog);
  const std::string busy = "Un traitement est déjà en cours dans " + prog.wks().string() + ".\n";

  Cli second(prog, ref.launch);
  EXPECT_EQ(second.wait(), 1);
  EXPECT_EQ(second.err(), busy);
  EXPECT_EQ(second.out(), "");
  // The earlier launch's Bilan would be shown without the chaining that the
  // launch under way is about to redo.
  for (const char* format : {"texte", "json"}) {
    Cli bilan(prog, {"bilan", "--format", format});
    EXPECT_EQ(bilan.wait(), 1) << format;
    EXPECT_EQ(bilan.err(), busy) << format;
    EXPECT_EQ(bilan.out(), "") << format;
  }
#ifdef KESTRO_EXPORT_BUILT
  fs::create_directories(prog.data() / "envoi");
  Cli ex(prog, {"export", "--rha", (prog.wks() / "rhs.rha").string(), "--destination",
                (prog.data() / "envoi").string(), "--taille-volume", "65536"});
  EXPECT_EQ(ex.wait(), 1);
  EXPECT_EQ(ex.err(), busy);
  EXPECT_EQ(ex.out(), "");
  EXPECT_TRUE(names_in(prog.data() / "envoi").empty());
#endif
  EXPECT_EQ(exact(prog), during) << "touched by a refused launch or export";

  write_bytes(go, "");
  EXPECT_EQ(first.wait(), 0) << first.err();
  restore(prog, "verdan");
  EXPECT_EQ(results(prog), ref.files);
}

TEST(Lifetime, StaleTemporariesGoForeignFilesStay) {
  const Reference& ref = reference();
  ProgramDir prog;
  const std::vector<std::string> stale = {"$$$in.srt.ss4242_0.tmp",
                                          "ANOHOSP1.SRT.ss17_12.tmp",
                                          "srhab.$$$.srt.ss1_0.tmp",
                                          "ano-pmsi.$$$.srt1.ss9_3.tmp",
                                          "arhssr.zip.part.Ab12Cd",
                                          "arhssr.zip.part",
                                          "arhssr.zip",
                                          "arhssr.zip.crypt",
                                          "aleat.sym.cle.crypt.tmp"};
  const std::vector<std::string> foreign = {"notes.txt",
                                            "rhs.rha.ss1_0.tmp",
                                            "$$$in.srt.ss12.tmp",
                                            "$$$in.srt.ssab_1.tmp",
                                            "$$$in.srt.ss1_2.tmp.old",
                                            "arhssr.zip.bak",
                                            "arhssr.zip.part.Ab12C",
                                            "arhssr.zip.part.toolong1"};
  auto put = [&](const std::vector<std::string>& names) {
    for (const auto& n : names) write_bytes(prog.wks() / n, "de l'avant\r\n");
  };
  auto check = [&](const char* after) {
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(prog.wks() / n)) << n << " kept by " << after;
    for (const auto& n : foreign)
      EXPECT_EQ(read_bytes(prog.wks() / n), "de l'avant\r\n") << n << " touched by " << after;
  };

  put(stale);
  put(foreign);
  Cli launch(prog, ref.launch);
  EXPECT_EQ(launch.wait(), 0) << launch.err();
  check("the launch");
  Files files = results(prog);
  for (const auto& n : foreign) files.erase(n);
  EXPECT_EQ(files, ref.files);

#ifdef KESTRO_EXPORT_BUILT
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"cles", "--prive", (prog.data() / "prive.pem").string(), "--pub",
                      (prog.path() / "pub.key").string(), "--bits", "2048", "--force"}),
            0);
  put(stale);
  fs::create_directories(prog.data() / "envoi");
  Cli ex(prog, {"export", "--rha", (prog.wks() / "rhs.rha").string(), "--destination",
                (prog.data() / "envoi").string(), "--taille-volume", "65536"});
  EXPECT_EQ(ex.wait(), 0) << ex.err();
  check("the export");
#endif
}

TEST(Lifetime, TheProgramsLinesReachTheTerminalInUtf8WithoutCr) {
  const Reference& ref = reference();
  ProgramDir prog;
  // verdan's own error line when its log cannot be written, and a line on
  // its standard output, as it writes them: Windows-1252, CR LF.
  stand_in(prog, "verdan", prog.data() / "held", "",
           "printf 'Erreur \\351criture fichier en sortie rhs.log\\r\\n' >&2\n"
           "printf 'Transcodage \\340 faire\\r\\n'\nexit 255");
  Cli cli(prog,
          {"lancer", "--rhs", ref.rhs.string(), "--semestre", "1", "--annee", "2003", "--sans-chainage"});
  cli.wait();
  const std::string err = cli.err(), out = cli.out();
  EXPECT_NE(err.find("Erreur écriture fichier en sortie rhs.log\n"), std::string::npos) << err;
  EXPECT_NE(out.find("Transcodage à faire\n"), std::string::npos) << out;
  EXPECT_EQ(err.find('\r'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace kestro::test
