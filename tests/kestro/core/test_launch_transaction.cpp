// A launch as one transaction, on generated data with the real programs: every
// input checked before anything is written, the first failure ending it with
// nothing sealed and nothing that reads as success, inputs that change while
// they are read, and the warning of a period that does not fit the file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "../../e2e/sort_report.h"
#include "cli_run.h"

namespace kestro::test {
namespace {

// A semester of generated data: RHS of the first semester of 2003 with their
// key files.
struct Data {
  fs::path rhs, ano, hosp;
  explicit Data(const ProgramDir& prog) {
    rhs = prog.data() / "rhs.2003.txt";
    ano = prog.data() / "anohosp.txt";
    hosp = prog.data() / "hosppmsi.txt";
    EXPECT_TRUE(generate_rhs(prog, rhs));
    EXPECT_EQ(run_tool(prog, "chaingen",
                       {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--hosp-pmsi",
                        hosp.string()}),
              0);
  }
  std::vector<std::string> mode1() const {
    return {"lancer",     "--rhs", rhs.string(), "--ano-hosp", ano.string(),
            "--semestre", "1",     "--annee",    "2003"};
  }
};

std::string closing(const ProgramDir& prog, const std::string& step) {
  return "Le traitement a échoué à l'étape : " + step + ". Les fichiers de " + prog.wks().string() +
         " ne sont pas à envoyer.";
}

#ifndef _WIN32
// Every file of the working directory with its bytes, the date of the
// chaining files and the durations of the sort jobs masked.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  const std::string date = "Date de traitement : ";  // then dd/mm/yyyy-hh:mm
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string(), bytes = read_bytes(e.path());
    if (name.find("chainage") != std::string::npos) {
      for (std::size_t at = bytes.find(date); at != std::string::npos; at = bytes.find(date, at + 1))
        bytes.replace(at + date.size(), std::min<std::size_t>(16, bytes.size() - at - date.size()), "<date>");
      bytes = e2e::without_durations(bytes);
    }
    files[name] = bytes;
  }
  return files;
}

// The two sets of files, by name; the names of those that differ.
void expect_same_files(const std::map<std::string, std::string>& got,
                       const std::map<std::string, std::string>& want) {
  std::vector<std::string> names, want_names;
  for (const auto& [name, bytes] : got) names.push_back(name);
  for (const auto& [name, bytes] : want) want_names.push_back(name);
  ASSERT_EQ(names, want_names);
  for (const auto& [name, bytes] : got) EXPECT_TRUE(bytes == want.at(name)) << name << " differs";
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const char* const kTemporaries[] = {"srhab.$$$",        "hospmsi.$$$",       "fich1.ssp",     "fich2.ssp",
                                    "anohosp1b.srt",    "anohosp1.srt",      "hospmsi1.srt",  "ANO-PMSI.$$$",
                                    "ano-pmsi.$$$.srt", "ano-pmsi.$$$.srt1", "srhab.$$$.srt", "etape1.log",
                                    "etape1.err"};

// A program of the program directory replaced by a script, the real one
// beside it as NAME.real.
class Replaced {
 public:
  Replaced(const ProgramDir& prog, const std::string& program, const std::string& script)
      : path_(prog.path() / program), real_(prog.path() / (program + ".real")) {
    if (program.empty()) return;
    fs::rename(path_, real_);
    write_bytes(path_, "#!/bin/sh\n" + script + "\n");
    fs::permissions(path_, fs::perms::owner_all);
  }
  ~Replaced() {
    if (!fs::exists(real_)) return;
    fs::remove(path_);
    fs::rename(real_, path_);
  }

 private:
  fs::path path_, real_;
};

struct FailureCase {
  const char* name;
  const char* program;  // replaced by the script, or ""
  const char* script;
  const char* prelude;  // shell commands before kestro-cli starts
  const char* failure;  // the line of the terminal that names the failure
  const char* step;
  bool grouped;     // the grouper's report was shown
  int chain_steps;  // frames of the chaining report written: 0, 1 or 2
};

class LaunchFailure : public ::testing::TestWithParam<FailureCase> {};

// The failing launch follows a sound one of the same base, whose seal and
// chaining files it must not leave beside its partial results; a relaunch
// then gives the sound launch's files byte for byte.
TEST_P(LaunchFailure, StopsWithNothingSealedAndARelaunchIsClean) {
  const FailureCase& c = GetParam();
  ProgramDir prog;
  Data data(prog);
  ASSERT_EQ(run_binary(prog, data.mode1()).status, 0);
  const auto sound = snapshot(prog.wks());
  ASSERT_TRUE(sound.count("rhs.ano"));

  CliRun r;
  {
    Replaced replaced(prog, c.program, c.script);
    r = run_binary(prog, data.mode1(), c.prelude);
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string(c.failure)), std::string::npos) << r.err;
  EXPECT_TRUE(ends_with(r.err, closing(prog, c.step) + "\n")) << r.err;
  EXPECT_EQ(r.out, c.grouped ? (prog.wks() / "rhs.log").string() + "\n" : "");
  // No chaining file: the export cannot pair the RHA file with a seal.
  EXPECT_FALSE(fs::exists(prog.wks() / "rhs.ano"));
  for (const char* n : kTemporaries) EXPECT_FALSE(fs::exists(prog.wks() / n)) << n << " left behind";
  fs::path report = prog.wks() / "rhs.chainage.log";
  EXPECT_EQ(fs::exists(report), c.chain_steps > 0);
  if (c.chain_steps > 0) {
    std::string log = read_bytes(report);
    EXPECT_NE(log.find("FUSION ANO-HOSP et HOSP-PMSI"), std::string::npos);
    EXPECT_EQ(log.find("FUSION ANO-PMSI et SRHA Mod") != std::string::npos, c.chain_steps > 1);
  }

  ASSERT_EQ(run_binary(prog, data.mode1()).status, 0);
  expect_same_files(snapshot(prog.wks()), sound);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LaunchFailure,
    ::testing::Values(FailureCase{"SortOnAFullDisk", "", "", "trap '' XFSZ; ulimit -f 20",
                                  "Sort Solution Error: ", "Tri du fichier de RHS", false, 0},
                      FailureCase{"GrouperKilled", "verdan", "\"$0.real\" \"$@\"\nkill -KILL $$", "",
                                  "Echec de verdan (code 137)", "Groupage (VERDAN)", false, 0},
                      FailureCase{"EtapeOneKilled", "etape1", "\"$0.real\" \"$@\"\nkill -KILL $$", "",
                                  "Echec de etape1 (code 137)", "Chaînage, étape 1", true, 1},
                      FailureCase{"EtapeTwoFailing", "etape2", "exit 1", "", "Echec de etape2 (code 1)",
                                  "Chaînage, étape 2", true, 2},
                      // A failure once the seal is written: no export may
                      // find the chaining file that matches it.
                      FailureCase{"EtapeTwoFailingAfterItsSeal", "etape2", "\"$0.real\" \"$@\"\nexit 1", "",
                                  "Echec de etape2 (code 1)", "Chaînage, étape 2", true, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// Refusals before anything is written (names as Linux allows them: blanks at
// their ends, 255 bytes, links): a working directory holding the
// results of a sound launch, a temporary of an earlier one and a marked
// job file stays as it is, byte for byte.
TEST(LaunchRefusal, TouchesNothing) {
  ProgramDir prog;
  Data data(prog);
  ASSERT_EQ(run_cli(prog, data.mode1()).status, 0);
  const fs::path w = prog.wks();
  // An RHS file copied over a result of the launch, in the working folder or
  // behind a link; a result that is a link to the user's file.
  fs::copy_file(data.rhs, w / "rhs.dif", fs::copy_options::overwrite_existing);
  fs::create_directories(prog.data() / "liens");
  fs::create_symlink(w / "rhs.dif", prog.data() / "liens" / "rhs.lien");
  fs::path other = prog.data() / "autre";
  fs::create_directories(other);
  fs::copy_file(data.rhs, other / "rhs.txt");
  fs::remove(w / "rhs.suite.err");
  fs::create_symlink(other / "rhs.txt", w / "rhs.suite.err");
  fs::copy_file(data.ano, w / "ANOHOSP1.SRT");
  fs::copy_file(data.hosp, w / "hospmsi1.srt");
  write_bytes(w / "srhab.$$$", "marker\r\n");
  write_bytes(prog.path() / "fich1.ssp", "marker\r\n");
  // The names of the grouper's outputs reach 255 bytes with a base name of
  // 245 characters in chaining, 248 without.
  const std::string base245(245, 'r'), base248(248, 'r');
  for (const std::string& b : {base245, base248}) fs::copy_file(data.rhs, prog.data() / (b + ".txt"));
  fs::copy_file(data.rhs, prog.data() / "rhs.2003.txt ");
  fs::copy_file(data.ano, prog.data() / "anohosp.txt ");
  const auto before = snapshot(w);

  const std::string rhs = data.rhs.string(), ano = data.ano.string(), hosp = data.hosp.string();
  const std::string absent = (prog.data() / "absent.txt").string();
  const std::string question = "Voulez allez lancer VERDAN sans faire de chainage [OK]\n";
  const auto same_file = [&](const std::string& in, const fs::path& out) {
    return "Le fichier " + in + " est le fichier " + out.string() +
           ", que le traitement écrit ou supprime : il ne peut pas en être l'entrée.\n";
  };
  // kestro-cli's line after a box that names no file.
  const auto named = [](const std::string& option, const std::string& path, bool found) {
    return option + " " + path + (found ? " : fichier concerné\n" : " : fichier introuvable\n");
  };
  const std::string incorrect = "Nom de Fichier incorrect\n";
  struct Case {
    std::vector<std::string> words;  // after --semestre 1 --annee 2003
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"--rhs", rhs, "--ano-hosp", absent},
            "Fichier introuvable \nFichier introuvable !\n" + named("--ano-hosp", absent, false)},
           {{"--rhs", rhs, "--ano-hosp", ano, "--hosp-pmsi", absent},
            "Fichier introuvable \nFichier introuvable !\n" + named("--hosp-pmsi", absent, false)},
           {{"--rhs", rhs + " ", "--ano-hosp", ano}, incorrect + named("--rhs", rhs + " ", true)},
           {{"--rhs", " " + rhs, "--ano-hosp", ano}, incorrect + named("--rhs", " " + rhs, false)},
           {{"--rhs", rhs, "--ano-hosp", ano + " "}, incorrect + named("--ano-hosp", ano + " ", true)},
           {{"--rhs", rhs.substr(0, rhs.size() - 3) + "\ntxt", "--ano-hosp", ano},
            incorrect + named("--rhs", rhs.substr(0, rhs.size() - 3) + "\ntxt", false)},
           {{"--rhs", (prog.data() / (base245 + ".txt")).string(), "--ano-hosp", ano},
            incorrect + named("--rhs", (prog.data() / (base245 + ".txt")).string(), true)},
           {{"--rhs", (prog.data() / (base248 + ".txt")).string(), "--sans-chainage"},
            question + incorrect + named("--rhs", (prog.data() / (base248 + ".txt")).string(), true)},
           {{"--rhs", (w / "rhs.dif").string(), "--sans-chainage"},
            question + same_file((w / "rhs.dif").string(), w / "rhs.dif")},
           {{"--rhs", (w / "RHS.DIF").string(), "--sans-chainage"},
            question + same_file((w / "RHS.DIF").string(), w / "rhs.dif")},
           {{"--rhs", (prog.data() / "liens" / "rhs.lien").string(), "--sans-chainage"},
            question + same_file((prog.data() / "liens" / "rhs.lien").string(), w / "rhs.dif")},
           {{"--rhs", (other / "rhs.txt").string(), "--sans-chainage"},
            question + same_file((other / "rhs.txt").string(), w / "rhs.suite.err")},
           {{"--rhs", rhs, "--ano-hosp", (w / "anohosp1.srt").string()},
            same_file((w / "anohosp1.srt").string(), w / "ANOHOSP1.SRT")},
           {{"--rhs", rhs, "--ano-hosp", ano, "--hosp-pmsi", (w / "hospmsi1.srt").string()},
            same_file((w / "hospmsi1.srt").string(), w / "hospmsi1.srt")},
       }) {
    std::vector<std::string> words = {"lancer", "--semestre", "1", "--annee", "2003"};
    std::string trace;
    for (const auto& word : c.words) trace += " [" + word + "]";
    SCOPED_TRACE(trace);
    words.insert(words.end(), c.words.begin(), c.words.end());
    CliRun r = run_cli(prog, words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    expect_same_files(snapshot(w), before);
    EXPECT_EQ(read_bytes(prog.path() / "fich1.ssp"), "marker\r\n");
  }
  // The longest base name whose files fit is launched.
  CliRun fits = run_cli(prog, {"lancer", "--rhs", (prog.data() / (base245 + ".txt")).string(), "--semestre",
                               "1", "--annee", "2003", "--sans-chainage"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_TRUE(fs::exists(w / (base245 + ".suite.err")));
}

// A file the launch cannot create stops it with the system's reason in
// French, the path named once: a working folder that cannot be written to
// (said of the folder, before its lock file), a folder where the first job
// file goes.
TEST(LaunchRefusal, AFileThatCannotBeCreatedGivesTheReasonInFrench) {
  ProgramDir prog;
  Data data(prog);
  if (::geteuid() != 0) {  // root writes into a read-only folder
    fs::permissions(prog.wks(), fs::perms::owner_read | fs::perms::owner_exec);
    CliRun refused = run_cli(prog, data.mode1());
    fs::permissions(prog.wks(), fs::perms::owner_all);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Impossible d'écrire dans le dossier de travail " + prog.wks().string() + " : permission refusée.\n");
  }

  const std::string job = (prog.wks() / "fich1.ssp").string();
  fs::create_directories(fs::path(job) / "occupé");
  CliRun failed = run_cli(prog, data.mode1());
  EXPECT_EQ(failed.status, 1);
  const std::string message = "Impossible de créer " + job + " : un dossier porte ce nom\n";
  EXPECT_EQ(failed.err.substr(0, message.size()), message) << failed.err;
  EXPECT_EQ(failed.err.find(job, message.size()), std::string::npos) << failed.err;
}
#endif

// An input that changes while the launch runs stops it at the end of the step
// during which it changed: grown as a copy still under way, cut short,
// replaced, rewritten in place with its size and modification time put back
// (dd conv=notrunc, then touch -r).
class ChangingUi : public ScriptedUi {
 public:
  std::string when;  // the status text at which to change it
  std::function<void()> change;

  void status(const std::string& text) override {
    ScriptedUi::status(text);
    if (text == when && change) std::exchange(change, nullptr)();
  }
};

TEST(LaunchInput, ChangedWhileReadStopsTheLaunch) {
  enum Input { rhs, ano, hosp };
  enum Change { grown, cut, replaced, restored };
  struct Case {
    Input input;
    Change change;
    const char* when;
    const char* step;
    std::size_t programs_run;
  };
  for (const Case& c : std::vector<Case>{
           {rhs, grown, "Lancement de VERDAN ...", "Tri du fichier de RHS", 0},
           {rhs, cut, "Lancement de VERDAN ...", "Tri du fichier de RHS", 0},
           {rhs, replaced, "Lancement de VERDAN ...", "Tri du fichier de RHS", 0},
           {rhs, restored, "Lancement de VERDAN ...", "Tri du fichier de RHS", 0},
           {ano, grown, "Tri du fichier ANO-HOSP", "Tri du fichier ANO-HOSP", 1},
           {hosp, cut, "Tri du fichier HOSP-PMSI", "Tri du fichier HOSP-PMSI", 1},
           // A copy that goes on after the sort has read the file is seen at
           // the end of a later step.
           {rhs, grown, "Association des fichiers ANO-HOSP et HOSP-PMSI", "Chaînage, étape 1", 2},
       }) {
    SCOPED_TRACE(std::to_string(c.input) + " " + std::to_string(c.change));
    ProgramDir prog;
    Data data(prog);
    fs::path path = c.input == rhs ? data.rhs : c.input == ano ? data.ano : data.hosp;
    ChangingUi ui;
    ui.when = c.when;
    ui.change = [&] {
      std::string bytes = read_bytes(path);
      if (c.change == grown) write_bytes(path, bytes + bytes.substr(0, bytes.find('\n') + 1));
      if (c.change == cut) write_bytes(path, bytes.substr(0, bytes.size() / 2));
      if (c.change == replaced) {
        write_bytes(path.string() + ".new", bytes);
        fs::rename(path.string() + ".new", path);
      }
      if (c.change == restored) {
        const auto modified = fs::last_write_time(path);
        // The clock of the file times moves by ticks of a few milliseconds:
        // the change must come a tick after the file was last written.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::fstream in_place(path, std::ios::in | std::ios::out | std::ios::binary);
        in_place.seekp(static_cast<std::streamoff>(bytes.size() / 2));
        in_place.put(bytes[bytes.size() / 2] == 'X' ? 'Y' : 'X');
        in_place.close();
        fs::last_write_time(path, modified);
        ASSERT_EQ(read_bytes(path).size(), bytes.size());
      }
    };
    RecordingProcesses processes;
    Frontend f(prog.str(), ui, processes);
    f.start();
    f.state().rhs_text = data.rhs.string();
    f.state().ano_hosp_text = data.ano.string();
    f.state().use_hosp_pmsi = true;
    f.state().hosp_pmsi_text = data.hosp.string();
    f.state().year_index = 5;
    EXPECT_EQ(f.launch(), LaunchEnd::failed);
    EXPECT_EQ(processes.waited.size(), c.programs_run);
    auto m = ui.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "Le fichier " + path.string() +
                                   " a été modifié pendant sa lecture : relancez quand il sera complet.");
    EXPECT_EQ(m.back(), closing(prog, c.step));
    EXPECT_FALSE(fs::exists(prog.wks() / "rhs.ano"));
  }
}

// The period chosen against the weeks of the file: a warning when most RHS
// fall outside it, and the launch goes on; kestro-cli then ends with 3, so
// that a scheduled script notices.
TEST(LaunchPeriod, MostRhsOutsideThePeriodAreWarnedOf) {
  ProgramDir prog;
  Data data(prog);
  struct Case {
    const char* semester;
    const char* year;
    std::string warning;  // "" = none
  };
  for (const Case& c : std::vector<Case>{
           {"1", "2003", ""},
           {"2", "2003",
            "Attention : 600 RHS sur 600 (100 %) sont hors de la période choisie "
            "(Deuxième Semestre 2003). Vérifiez le semestre et l'année.\n"},
           {"1", "2001",
            "Attention : 600 RHS sur 600 (100 %) sont hors de la période choisie "
            "(Premier Semestre 2001). Vérifiez le semestre et l'année.\n"},
       }) {
    SCOPED_TRACE(std::string(c.semester) + " " + c.year);
    CliRun r = run_cli(prog, {"lancer", "--rhs", data.rhs.string(), "--ano-hosp", data.ano.string(),
                              "--semestre", c.semester, "--annee", c.year});
    EXPECT_EQ(r.status, c.warning.empty() ? 0 : 3) << r.err;
    EXPECT_EQ(r.err, c.warning);
    EXPECT_NE(r.out.find("terminée"), std::string::npos);
  }

  // The window shows it as a warning box, after the grouper's report.
  ScriptedUi ui;
  Frontend f(prog.str(), ui);
  f.start();
  f.state().rhs_text = data.rhs.string();
  f.state().ano_hosp_text = data.ano.string();
  f.state().use_hosp_pmsi = false;
  f.state().semester_index = 1;
  f.state().year_index = 5;
  EXPECT_EQ(f.launch(), LaunchEnd::completed);
  std::vector<std::string> kinds;
  for (const auto& s : ui.log)
    if (s.kind == "show" || s.kind == "message") kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"show", "message", "show", "message"}));
  auto boxes = ui.of_kind("message");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind("Attention : 600 RHS sur 600 (100 %)", 0), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, pmsi::Icon::exclamation);
  EXPECT_EQ(boxes[0].title, "Verdan version 3");
}

// The grouper's exit code 1 (no line accepted) is a result that its report
// tells: the launch goes on to its end.
TEST(LaunchPeriod, AFileWithoutAnAcceptedLineIsAResult) {
  ProgramDir prog;
  Data data(prog);
  fs::path rhs = prog.data() / "court.txt";
  write_bytes(rhs, "000000000M01 trop court\r\n");
  CliRun r = run_cli(prog, {"lancer", "--rhs", rhs.string(), "--ano-hosp", data.ano.string(), "--semestre",
                            "1", "--annee", "2003"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("terminée"), std::string::npos);
  EXPECT_TRUE(fs::exists(prog.wks() / "court.ano"));
}

}  // namespace
}  // namespace kestro::test
