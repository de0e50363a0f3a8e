// kestro-cli lancer as a user runs it: generated data, the real programs in a
// fresh program directory, the files left in wks, the lines on the terminal
// and the exit status.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_run.h"

namespace kestro::test {
namespace {

// A semester of generated data in the user's folder (a name with a blank and
// an accent, as users name their folders).
struct Data {
  fs::path rhs, ano, hosp;
  explicit Data(const ProgramDir& prog) {
#ifdef _WIN32
    // Narrow names go through the ANSI code page there: an accent would not
    // survive the test's own UTF-8 source.
    fs::path dir = prog.data() / "mes donnees";
#else
    fs::path dir = prog.data() / "mes données";
#endif
    fs::create_directories(dir);
    rhs = dir / "rhs.2003.txt";
    ano = dir / "anohosp.txt";
    hosp = dir / "hosppmsi.txt";
    EXPECT_TRUE(generate_rhs(prog, rhs));
    EXPECT_EQ(run_tool(prog, "chaingen", {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp",
                                    ano.string(), "--hosp-pmsi", hosp.string(), "--repeat-admin",
                                    "2"}),
              0);
  }
};

const std::vector<std::string> kGrouperFiles = {"rhs.ctrls", "rhs.dif", "rhs.fmt.err", "rhs.log",
                                                "rhs.rha", "rhs.suite.err"};

bool has(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

TEST(KestroCli, ModeOneChainsAndLeavesOnlyTheResults) {
  ProgramDir prog;
  Data data(prog);
  CliRun r = run_cli(prog, {"lancer", "--rhs", data.rhs.string(), "--ano-hosp", data.ano.string(),
                            "--semestre", "1", "--annee", "2003"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string w = prog.wks().string();
  EXPECT_EQ(r.out, (prog.wks() / "rhs.log").string() + "\n" +
                       (prog.wks() / "rhs.chainage.log").string() + "\n" +
                       "Génération des fichiers de RHA et de SRHA terminée.\n"
                       "Les fichiers générés sont dans le répertoire : " + w + "\n");
  auto names = names_in(prog.wks());
  for (const auto& n : kGrouperFiles) EXPECT_TRUE(has(names, n)) << n;
  for (const char* n : {"rhs.sha", "rhs.ano", "rhs.chainage.log", "rhs.chainage.err", "$$$in.srt"})
    EXPECT_TRUE(has(names, n)) << n;
  for (const char* n : {"srhab.$$$", "hospmsi.$$$", "fich1.ssp", "fich2.ssp", "anohosp1b.srt",
                        "anohosp1.srt", "hospmsi1.srt", "ANO-PMSI.$$$", "ano-pmsi.$$$.srt",
                        "ano-pmsi.$$$.srt1", "srhab.$$$.srt", "etape1.log", "etape1.err"})
    EXPECT_FALSE(has(names, n)) << n << " left behind";
  // The RHA file carries etape2's seal; the report counts the repeated keys.
  std::string log = read_bytes(prog.wks() / "rhs.chainage.log");
  EXPECT_NE(log.find("Nombre de doublons sur N\xb0 HOSP : 2\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(prog.path() / "fich1.ssp"));
}

TEST(KestroCli, ModeTwoUsesTheUsersHospPmsiFile) {
  ProgramDir prog;
  Data data(prog);
  CliRun r = run_cli(prog, {"lancer", "--rhs", data.rhs.string(), "--ano-hosp", data.ano.string(),
                            "--hosp-pmsi", data.hosp.string(), "--semestre", "1", "--annee",
                            "2003"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string err = read_bytes(prog.wks() / "rhs.chainage.err");
  EXPECT_NE(err.find("Tri sortsol de " + data.hosp.string()), std::string::npos);
  EXPECT_TRUE(fs::exists(prog.wks() / "rhs.ano"));
}

// Without --ano-hosp the question gets its answer from --sans-chainage and
// shows it; without either, nothing runs and the line after it says what to add.
TEST(KestroCli, ModeZeroWithoutChaining) {
  ProgramDir prog;
  Data data(prog);
  const auto before = names_in(prog.wks());
  CliRun refused =
      run_cli(prog, {"lancer", "--rhs", data.rhs.string(), "--semestre", "1", "--annee", "2003"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Voulez allez lancer VERDAN sans faire de chainage [Annuler]\n"
            "--ano-hosp FICHIER pour chaîner, ou --sans-chainage\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(names_in(prog.wks()), before);
  EXPECT_FALSE(fs::exists(prog.path() / "fich1.ssp"));

  CliRun r = run_cli(
      prog, {"lancer", "--rhs", data.rhs.string(), "--semestre", "1", "--annee", "2003", "--sans-chainage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Voulez allez lancer VERDAN sans faire de chainage [OK]\n");
  EXPECT_EQ(r.out, (prog.wks() / "rhs.log").string() + "\n");
  auto names = names_in(prog.wks());
  for (const auto& n : kGrouperFiles) EXPECT_TRUE(has(names, n)) << n;
  EXPECT_TRUE(has(names, "rhs.sha"));
  EXPECT_FALSE(has(names, "rhs.chainage.log"));
}

TEST(KestroCli, RefusalsAndFailures) {
  ProgramDir prog;
  Data data(prog);
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"lancer", "--rhs", "*.*", "--ano-hosp", data.ano.string()}, 1, "Nom de Fichier incorrect\n"},
      {{"lancer", "--rhs", "", "--ano-hosp", data.ano.string()}, 1, "Fichier de RHS non renseigné\n"},
      // The window's boxes name no file; the line after them does.
      {{"lancer", "--rhs", data.rhs.string() + ".absent", "--ano-hosp", data.ano.string()},
       1,
       "Fichier introuvable \nFichier introuvable !\n--rhs " + data.rhs.string() +
           ".absent : fichier introuvable\n"},
      {{"lancer", "--rhs", data.rhs.string(), "--ano-hosp", data.ano.string(), "--hosp-pmsi", ""},
       1,
       "Nom du fichier HOSP-PMSI non renseigné\n"},
      {{"lancer", "--rhs", data.ano.string(), "--ano-hosp", data.ano.string()},
       1,
       "Attention ! type de fichier incorrect (1er enregistrement) : " + read_bytes(data.ano).substr(9, 3) +
           "\nType attendu est M01 ou M11 \n--rhs " + data.ano.string() + " : fichier concerné\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 2 ? c.words[2] : c.words[0]);
    c.words.insert(c.words.end(), {"--semestre", "1", "--annee", "2003"});
    CliRun r = run_cli(prog, c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// Each command's help alone on standard output; an unknown command stays a
// usage error.
TEST(KestroCli, CommandHelp) {
  ProgramDir prog;
  for (const std::string command : {"lancer", "export"}) {
    CliRun r = run_cli(prog, {command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage : kestro-cli " + command + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  -h, --help "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  CliRun unknown = run_cli(prog, {"grouper", "--help"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("kestro-cli : commande inconnue : grouper\n", 0), 0u) << unknown.err;
}

#ifndef _WIN32
// The binary itself: its own folder is the program directory, and usage
// errors are found before the working directory is created.
TEST(KestroCli, UsageErrorsTouchNothing) {
  ProgramDir prog;
  fs::remove_all(prog.wks());
  for (const auto& words : std::vector<std::vector<std::string>>{
           {},
           {"grouper"},
           {"lancer", "--rhs"},
           {"lancer", "--rhs", "a", "--semestre", "3", "--annee", "2003"},
           {"lancer", "--rhs", "a", "--semestre", "1", "--annee", "2004"},
           // The RHS file and the period have no default.
           {"lancer", "--ano-hosp", "a", "--semestre", "1", "--annee", "2003"},
           {"lancer", "--rhs", "a", "--annee", "2003"},
           {"lancer", "--rhs", "a", "--semestre", "1"},
           {"lancer", "--rhs", "a", "--rhs", "b"},
           {"lancer", "--inconnu"}}) {
    CliRun r = run_binary(prog, words);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\nEssayez « kestro-cli --help ».\n"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(prog.wks()));
}

TEST(KestroCli, TheBinaryRunsFromItsOwnFolder) {
  ProgramDir prog;
  Data data(prog);
  CliRun r = run_binary(
      prog, {"lancer", "--rhs", data.rhs.string(), "--semestre", "1", "--annee", "2003", "--sans-chainage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (prog.wks() / "rhs.log").string() + "\n");
  EXPECT_TRUE(fs::exists(prog.wks() / "rhs.rha"));
}
#endif

// A program that fails or cannot be started ends the launch there: nothing
// follows it, and the closing message says that the files are not to be sent.
TEST(KestroCli, AFailingGrouperEndsTheLaunch) {
  ProgramDir prog;
  Data data(prog);
  const std::string closing = "Le traitement a échoué à l'étape : Groupage (VERDAN). Les fichiers de " +
                              prog.wks().string() + " ne sont pas à envoyer.\n";
  struct Case {
    const char* removed;
    std::string first_line;
  };
  for (const Case& c :
       {Case{"arbressr.tab", "Echec de verdan (code 255)"},  // without its tables the grouper ends with -1
        Case{"verdan", "Impossible de lancer " + (prog.path() / "verdan").string() + " : "}}) {
    SCOPED_TRACE(c.removed);
    fs::path removed =
        prog.path() / (c.removed + std::string(std::string(c.removed) == "verdan" ? EXE_SUFFIX : ""));
    fs::path kept = prog.data() / "kept";
    fs::rename(removed, kept);
    CliRun r = run_cli(prog, {"lancer", "--rhs", data.rhs.string(), "--ano-hosp", data.ano.string(),
                              "--semestre", "1", "--annee", "2003"});
    fs::rename(kept, removed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, c.first_line.size()), c.first_line) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), closing.size())), closing);
    EXPECT_EQ(r.out, "");
    for (const char* n : {"etape1.log", "rhs.chainage.log", "rhs.ano", "srhab.$$$", "hospmsi.$$$"})
      EXPECT_FALSE(fs::exists(prog.wks() / n)) << n;
  }
}

}  // namespace
}  // namespace kestro::test
