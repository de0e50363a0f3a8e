// The chaining run's frame: the report and the error file line for line, with
// duplicates in every sort job and with none. The real sort engine runs the
// jobs; the three programs are played by the test, which writes what each
// would write, so that every job meets the duplicates it must find.
#include <gtest/gtest.h>

#include <sstream>

#include "common/cp1252.h"
#include "support.h"

namespace kestro::test {
namespace {

// Checks a whole chaining run from the front end's launch to its final message, with duplicates in
// every sort job and with none, in each of the two modes. LaunchRunFixture writes the input files,
// fills the front end's state and launches. Each program call goes through RecordingProcesses to
// PlayedPrograms, which writes that program's intermediate files and appends to the chaining
// report and error file. read_frame turns the two finished files into comparable lines, and
// expected_log and expected_err build the exact lines wanted for each case. D is the 65-dash rule
// that separates sections in both files.
const std::string D(65, '-');

// 8 + 17 + 20 = 45 characters. Two lines with the same hosp but a different fill differ only in
// the middle, so they are duplicates on N° HOSP without being perfect duplicates.
std::string ano_hosp(const std::string& hosp, char fill = 'a') {
  return "ABCD0000" + std::string(17, fill) + hosp;  // 45 characters
}
std::string hosp_pmsi(const std::string& ssr, const std::string& hosp) {
  return ssr + hosp;  // 7 + 20 = 27 characters
}
// Every line, the last included, ends in CR LF, which read_frame requires.
std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\r\n";
  return s;
}

// mode 1 has verdan write hospmsi.$$$; mode 2 has the user supply a HOSP-PMSI file.
struct Fixture {
  bool duplicates;
  int mode;
};

// What the programs write, with or without duplicates for jobs 4 to 7.
class PlayedPrograms {
 public:
  PlayedPrograms(const fs::path& w, const Fixture& fx) : w_(w), fx_(fx) {}

  // The program is named by the file name of the first command part, so its directory does not
  // matter. ran records the order of the calls.
  pmsi::Result<int> run(const CommandLine& cmd) {
    std::string program = fs::path(cmd.parts[0].text).filename().string();
    ran.push_back(program);
    // The front end never holds the chaining files open while a program runs:
    // appending must work and keep what is there.
    if (program == "verdan") {
      std::string n = cmd.parts[2].text;
      // The front end passes the RHS name as the third part, so this writes rhs.log, which the run
      // must keep and show.
      write_bytes(w_ / (n + ".log"), "rapport\r\n");
      std::vector<std::string> srha = {"0000001 srha", "0000002 srha", "0000003 srha"};
      // The repeated "0000002 srha" is the one perfect duplicate in SRHA mod (job 7): 4 read, 3
      // written.
      if (fx_.duplicates) srha.push_back("0000002 srha");
      write_bytes(w_ / "srhab.$$$", lines(srha));
      if (fx_.mode == 1) {
        std::vector<std::string> link = {hosp_pmsi("0000001", std::string(20, '1')),
                                         hosp_pmsi("0000002", std::string(20, '2'))};
        // In mode 1 the copied first line is the perfect duplicate of the HOSP-PMSI sort: 3 read,
        // 2 written.
        if (fx_.duplicates) link.push_back(link[0]);
        write_bytes(w_ / "hospmsi.$$$", lines(link));
      }
    } else if (program == "etape1") {
      // etape1 and etape2 both append to etape1.log and etape1.err, never rewriting them, so
      // earlier content must survive.
      append(w_ / "etape1.log", "lignes d'etape1\r\n");
      append(w_ / "etape1.err", "erreurs d'etape1\r\n");
      // 22 characters + 7-digit SSR number = 29 characters per ANO-PMSI line.
      std::vector<std::string> ano_pmsi = {std::string(22, 'x') + "0000001",
                                           std::string(22, 'y') + "0000002"};
      if (fx_.duplicates) {
        ano_pmsi.push_back(ano_pmsi[0]);                       // job 5
        // The same SSR under a different prefix is a duplicate on N° SSR without being perfect.
        // With both duplicates, 4 lines are read and 2 written.
        ano_pmsi.push_back(std::string(22, 'z') + "0000002");  // job 6
      }
      write_bytes(w_ / "ANO-PMSI.$$$", lines(ano_pmsi));
    } else if (program == "etape2") {
      append(w_ / "etape1.log", "lignes d'etape2\r\n");
      append(w_ / "etape1.err", "erreurs d'etape2\r\n");
    }
    return 0;
  }
  std::vector<std::string> ran;

 private:
  // Rewrites the whole file as its old bytes followed by s.
  static void append(const fs::path& p, const std::string& s) { write_bytes(p, read_bytes(p) + s); }
  fs::path w_;
  Fixture fx_;
};

// A file as lines of UTF-8, the date masked and each report of the sort
// engine replaced by "<tri OUTPUT>".
std::vector<std::string> read_frame(const fs::path& p) {
  // The files are written in CP1252 and the expected lines are UTF-8, so accented text is
  // converted before comparing.
  std::string text = pmsi::cp1252_to_utf8(read_bytes(p));
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  std::vector<std::string> raw;
  while (std::getline(in, l)) {
    // Checked on every line, so a single LF-only line fails the test.
    EXPECT_TRUE(!l.empty() && l.back() == '\r') << "CR LF line ends";
    if (!l.empty() && l.back() == '\r') l.pop_back();
    raw.push_back(l);
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& r = raw[i];
    if (r.rfind("Date de traitement : ", 0) == 0) {
      // "Date de traitement : " is 21 characters; with the 16 of dd/mm/yyyy-hh:mm the line is 37.
      EXPECT_EQ(r.size(), 37u) << r;  // dd/mm/yyyy-hh:mm
      out.push_back("Date de traitement : <date>");
    } else if (r.empty() && i + 1 < raw.size() && raw[i + 1].rfind("Tri sortsol de ", 0) == 0) {
      std::string dest = raw[i + 1].substr(raw[i + 1].find_last_of("/\\") + 1);
      out.push_back("<tri " + dest + ">");
      // Skips the empty line and the five lines after it, together with the loop's ++i: six lines
      // become one placeholder.
      i += 5;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// step1 and step2 select the blocks written before and after the second program. h is the
// duplicate count shown by each sort: 1 with duplicates, else 0.
std::vector<std::string> expected_log(bool dups, bool step1, bool step2) {
  std::vector<std::string> v;
  const char* h = dups ? "1" : "0";
  if (step1) {
    v = {D,
         "                 CHAINAGE DES DONNEES PMSI SSR PUBLIC ",
         "",
         "Version Etape1 : 2.0",
         "Version Etape2 : 2.0",
         "Date de traitement : <date>",
         "",
         "Pour retrouver les enregistrements posant problèmes, visualiser le ",
         "fichier d'erreur (Menu Visualiser/Erreurs Chainage)",
         "",
         "---------****** FUSION ANO-HOSP et HOSP-PMSI ******---------------",
         " Tri du fichier ANO-HOSP ",
         "",
         "Nombre d'enregistrements lus : " + std::string(dups ? "5" : "3"),
         "Nombre d'enregistrements écrits : 3",
         "Nombre de doublons parfaits : " + std::string(h),
         "Nombre de doublons sur N° HOSP : " + std::string(h),
         "",
         D,
         "  Tri du fichier HOSP-PMSI ",
         "",
         "Nombre d'enregistrements lus : " + std::string(dups ? "3" : "2"),
         "Nombre d'enregistrements écrits : 2",
         "Nombre de doublons parfaits : " + std::string(h),
         "",
         D,
         " Fusion ANO-HOSP / HOSP-PMSI ",
         "",
         "lignes d'etape1"};
  }
  // The braced list mixes literals and concatenations, so each literal is wrapped as std::string
  // to give the list one element type.
  if (step2) {
    for (const std::string& t :
         {std::string(), std::string("---------****** FUSION ANO-PMSI et SRHA Mod ******---------------"),
          std::string("  Tri du fichier ANO-PMSI "), std::string(),
          "Nombre d'enregistrements lus : " + std::string(dups ? "4" : "2"),
          std::string("Nombre d'enregistrements écrits : 2"),
          "Nombre de doublons parfaits : " + std::string(h),
          "Nombre de doublons sur N° SSR : " + std::string(h), std::string(), D,
          std::string(" Tri du fichier SRHA mod "),
          "Nombre d'enregistrements lus : " + std::string(dups ? "4" : "3"),
          std::string("Nombre d'enregistrements écrits : 3"),
          "Nombre de doublons parfaits : " + std::string(h), std::string(), D,
          std::string("  Fusion ANO-PMSI / SRHA mod "), std::string(), std::string("lignes d'etape2")})
      v.push_back(t);
  }
  return v;
}

std::vector<std::string> expected_err(bool dups, bool step1, bool step2) {
  // With duplicates the collapsed sort report stands alone; without them this line follows each
  // report.
  const std::string none = " => Aucun doublon détecté";
  std::vector<std::string> v;
  auto add = [&](std::initializer_list<std::string> l) { v.insert(v.end(), l); };
  if (step1) {
    add({D, " CHAINAGE DES DONNEES PMSI PUBLIC ", "", "Version Etape1 : 2.0", "Version Etape2 : 2.0",
         "Date de traitement : <date>", "",
         "---------***** FUSION ANO-HOSP et HOSP-PMSI ******---------------", " Tri du fichier ANO-HOSP ", "",
         " -  DETECTION DES DOUBLONS PARFAITS ", "", "<tri anohosp1b.srt>"});
    if (!dups) add({none});
    add({"", " -  DETECTION DES DOUBLONS SUR N° HOSP", "", "<tri anohosp1.srt>"});
    if (!dups) add({none});
    add({"", D, "  Tri du fichier HOSP-PMSI ", "", " - DETECTION DES DOUBLONS PARFAITS ", "",
         "<tri hospmsi1.srt>"});
    // The HOSP-PMSI block alone has an extra empty line after the notice when there are no
    // duplicates.
    if (!dups) add({none, ""});
    add({"", D, " Fusion ANO-HOSP / HOSP-PMSI ", "", "erreurs d'etape1"});
  }
  if (step2) {
    add({"", "---------****** FUSION ANO-PMSI et SRHA Mod ******---------------",
         "  Tri du fichier ANO-PMSI ", " - DETECTION DES DOUBLONS PARFAITS ", "", "<tri ano-pmsi.$$$.srt1>"});
    if (!dups) add({none});
    add({"", "- DETECTION DES DOUBLONS SUR N° SSR ", "", "<tri ano-pmsi.$$$.srt>"});
    if (!dups) add({none});
    add({"", D, "                   Tri du fichier SRHA mod ", "", " - DETECTION DES DOUBLONS PARFAITS", "",
         "<tri srhab.$$$.srt>"});
    if (!dups) add({none});
    add({"", D, "  Fusion ANO-PMSI / SRHA mod ", "", "erreurs d'etape2"});
  }
  return v;
}

struct LaunchRunFixture {
  ProgramDir prog;
  ScriptedUi ui;
  RecordingProcesses processes;
  std::unique_ptr<PlayedPrograms> played;
  LaunchEnd end{};

  // first_ano / first_hosp: length of the key files' first lines when they
  // are to be refused.
  LaunchRunFixture(const Fixture& fx, std::size_t ano_length = 45, std::size_t hosp_length = 27) {
    // played exists before on_run is set, and the lambda reaches it through this, so each launched
    // program runs against this fixture's played programs.
    played = std::make_unique<PlayedPrograms>(prog.wks(), fx);
    processes.on_run = [this](const CommandLine& c) { return played->run(c); };
    fs::path rhs = prog.data() / "rhs.txt", ano = prog.data() / "anohosp.txt",
             hosp = prog.data() / "hosppmsi.txt";
    // One RHS line: 9 zeros, "M01" and 100 spaces, 112 characters.
    write_bytes(rhs, lines({std::string(9, '0') + "M01" + std::string(100, ' ')}));
    std::vector<std::string> a = {ano_hosp(std::string(20, '1')), ano_hosp(std::string(20, '2')),
                                  ano_hosp(std::string(20, '3'))};
    if (fx.duplicates) {
      // An exact copy of the first line (job 2); the next line shares hosp 2 with a different fill
      // (job 3). With both, 5 lines are read and 3 written.
      a.push_back(a[0]);                                 // job 2
      a.push_back(ano_hosp(std::string(20, '2'), 'b'));  // job 3
    }
    // Only the first line is resized, padded with spaces or cut; 44 drops its last character and
    // makes the file refused.
    a[0].resize(ano_length, ' ');
    write_bytes(ano, lines(a));
    std::vector<std::string> h = {hosp_pmsi("0000001", std::string(20, '1')),
                                  hosp_pmsi("0000002", std::string(20, '2'))};
    // Used only in mode 2, where this file stands in for verdan's hospmsi.$$$.
    if (fx.duplicates) h.push_back(h[1]);  // job 4
    h[0].resize(hosp_length, ' ');
    write_bytes(hosp, lines(h));

    Frontend f(prog.str(), ui, processes);
    f.start();
    f.state().rhs_text = rhs.string();
    f.state().ano_hosp_text = ano.string();
    f.state().use_hosp_pmsi = fx.mode == 2;
    // In mode 1 no HOSP-PMSI file is chosen and the field holds "*.*".
    f.state().hosp_pmsi_text = fx.mode == 2 ? hosp.string() : "*.*";
    end = f.launch();
    if (end == LaunchEnd::completed) {
      // The chaining files are named after the RHS file and live in the work directory.
      EXPECT_EQ(f.state().chaining_log, (prog.wks() / "rhs.chainage.log").string());
      EXPECT_EQ(f.state().chaining_errors, (prog.wks() / "rhs.chainage.err").string());
    }
  }
};

const std::string kFinal =
    "Génération des fichiers de RHA et de SRHA terminée.\r\n"
    "Les fichiers générés sont dans le répertoire : ";

class ChainingRun : public ::testing::TestWithParam<Fixture> {};

TEST_P(ChainingRun, FramesTheReportAndTheErrorFile) {
  const Fixture fx = GetParam();
  LaunchRunFixture r(fx);
  EXPECT_EQ(r.end, LaunchEnd::completed);
  EXPECT_EQ(r.played->ran, (std::vector<std::string>{"verdan", "etape1", "etape2"}));
  // Each program is told where to work.
  EXPECT_EQ(r.processes.environments, std::vector<Environment>(3, {{"PMSI_TRAVAIL", r.prog.str()}}));
  EXPECT_EQ(read_frame(r.prog.wks() / "rhs.chainage.log"), expected_log(fx.duplicates, true, true));
  EXPECT_EQ(read_frame(r.prog.wks() / "rhs.chainage.err"), expected_err(fx.duplicates, true, true));
  // The temporaries are gone; the results and the sorted RHS stay.
  EXPECT_EQ(names_in(r.prog.wks()),
            (std::vector<std::string>{"$$$in.srt", "rhs.chainage.err", "rhs.chainage.log", "rhs.log"}));
  EXPECT_EQ(r.ui.messages(), std::vector<std::string>{kFinal + r.prog.wks().string()});
  EXPECT_EQ(r.ui.of_kind("message")[0].icon, pmsi::Icon::information);
  auto shown = r.ui.of_kind("show");
  ASSERT_EQ(shown.size(), 2u);
  // The verdan report is shown first, then the chaining report.
  EXPECT_EQ(shown[0].text, (r.prog.wks() / "rhs.log").string());
  EXPECT_EQ(shown[1].text, (r.prog.wks() / "rhs.chainage.log").string());
  // The busy indicator's last state must be off once the run ends.
  EXPECT_EQ(r.ui.of_kind("busy").back().text, "off");
}

INSTANTIATE_TEST_SUITE_P(Modes, ChainingRun,
                         ::testing::Values(Fixture{true, 1}, Fixture{true, 2}, Fixture{false, 1},
                                           Fixture{false, 2}),
                         [](const auto& p) {
                           // Gives test names such as DuplicatesMode1 and NoDuplicateMode2.
                           return std::string(p.param.duplicates ? "Duplicates" : "NoDuplicate") + "Mode" +
                                  std::to_string(p.param.mode);
                         });

// A key file of the wrong length is refused before the grouping: nothing has
// run, nothing is written, and a refusal of both names the first.
TEST(ChainingRunRefusals, KeyFilesOfTheWrongLengthAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::size_t ano_length, hosp_length;
    std::string message, focus;
  };
  const std::string ano =
      "Attention ! Vous n'avez pas choisi un fichier ANO-HOSP \r\n"
      "Taille incorrecte - Attendu : 45 - Observée : 44";
  const std::string hosp =
      "Attention ! Vous n'avez pas choisi un fichier HOSP-PMSI \r\n"
      "Taille incorrecte - Attendu : 27 - Observée : 26";
  for (const Case& c :
       std::vector<Case>{{44, 27, ano, "ano_hosp"}, {45, 26, hosp, "hosp_pmsi"}, {44, 26, ano, "ano_hosp"}}) {
    SCOPED_TRACE(c.message);
    // Mode 2, so the HOSP-PMSI file is chosen and its length is checked as well.
    LaunchRunFixture r(Fixture{false, 2}, c.ano_length, c.hosp_length);
    EXPECT_EQ(r.end, LaunchEnd::refused);
    EXPECT_TRUE(r.played->ran.empty());
    EXPECT_EQ(r.ui.messages(), std::vector<std::string>{c.message});
    ASSERT_EQ(r.ui.of_kind("focus").size(), 1u);
    EXPECT_EQ(r.ui.of_kind("focus")[0].text, c.focus);
    EXPECT_TRUE(names_in(r.prog.wks()).empty());
    // fich1.ssp in the program directory must not have been written either.
    EXPECT_FALSE(fs::exists(r.prog.path() / "fich1.ssp"));
  }
}

}  // namespace
}  // namespace kestro::test
