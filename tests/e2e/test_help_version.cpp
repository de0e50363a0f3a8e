// Every program of the build asked for --help and --version (-h, -V): the
// usage or the version line on standard output, nothing on standard error,
// status 0. The programs with a fixed argument list keep their own handling
// of any other words. Then the command line's conventions, case by case:
// "--option=value", a usage error in one line, the file a refusal concerns,
// the status of a launch after its warning, the tools' French summaries.
// POSIX: the process layer hands over the programs' lines there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process.h"
#include "test_support/program_dir.h"

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string path;
};

// HV_PROGRAMS: "name=path|name=path|..." for every program this build has.
std::vector<Program> programs() {
  std::vector<Program> list;
  std::string all = HV_PROGRAMS;
  for (std::size_t from = 0; from <= all.size();) {
    std::size_t end = all.find('|', from);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(from, end - from);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) list.push_back({item.substr(0, eq), item.substr(eq + 1)});
    from = end + 1;
  }
  return list;
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome run(const std::string& path, const std::vector<std::string>& words, const fs::path& dir) {
  pmsi::CommandLine cmd;
  cmd.parts.push_back({path, false});
  for (const auto& w : words) cmd.parts.push_back({w, false});
  Outcome o;
  pmsi::RunOptions options;
  options.working_dir = dir.string();
  // A program that took the words for a run, or opened a window, is stopped.
  options.time_limit = std::chrono::seconds(60);
  options.output = [&](pmsi::ProgramStream s, std::string_view line) {
    (s == pmsi::ProgramStream::out ? o.out : o.err).append(line).append("\n");
  };
  auto end = pmsi::run_and_wait(cmd, options);
  if (!end) {
    ADD_FAILURE() << path << ": " << end.error();
    return o;
  }
  o.code = end.value().code;
  return o;
}

// The programs of a program directory of the test's own, so that one which
// took --help for a file name would write nowhere else.
class HelpAndVersion : public ::testing::Test {
 protected:
  HelpAndVersion()
      : prog_([](const fs::path& entry) {
          return entry.extension() == ".ssp" ? pmsi::test::Take::leave : pmsi::test::Take::link;
        }) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  std::string in_prog(const Program& p) const {
    const fs::path linked = prog_.path() / fs::path(p.path).filename();
    return fs::exists(linked) ? linked.string() : p.path;
  }
  pmsi::test::ProgramDir prog_;
};

TEST_F(HelpAndVersion, EveryProgramAnswersBoth) {
  const std::vector<Program> all = programs();
  ASSERT_GE(all.size(), 10u) << HV_PROGRAMS;
  for (const Program& p : all) {
    SCOPED_TRACE(p.name);
    const Outcome help = run(in_prog(p), {"--help"}, prog_.path());
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage : " + p.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-h, --help "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-V, --version "), std::string::npos) << help.out;
    const Outcome short_help = run(in_prog(p), {"-h"}, prog_.path());
    EXPECT_EQ(short_help.code, 0);
    EXPECT_EQ(short_help.out, help.out);

    const Outcome version = run(in_prog(p), {"--version"}, prog_.path());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, p.name + " (pmsi-ssr) " + HV_VERSION + "\n");
    const Outcome short_version = run(in_prog(p), {"-V"}, prog_.path());
    EXPECT_EQ(short_version.code, 0);
    EXPECT_EQ(short_version.out, version.out);
  }
  // Nothing was run: the working folder is as the test made it.
  EXPECT_TRUE(fs::is_empty(prog_.wks()));
}

// The two words count only alone; any other command line is the program's
// as it always was.
TEST_F(HelpAndVersion, OtherWordsKeepTheirOwnHandling) {
  const std::string verdan_usage = "Usage : verdan FICHIER_RHS NOM_SORTIE SEMESTRE ANNEE MODE_CHAINAGE\n";
  struct Case {
    std::string program;
    std::vector<std::string> words;
    int code;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"verdan", {}, 255, verdan_usage},
           {"verdan", {"--help", "x"}, 255, verdan_usage},
           {"verdan", {"--version", "a", "b", "c"}, 255, verdan_usage},
           {"verdan", {"-h", "x"}, 255, verdan_usage},
           {"etape1", {"--help", "x"}, 1, ""},
           {"etape2", {"--version", "x"}, 1, ""},
           {"etape2", {"--aide"}, 1, ""},
           {"kestro-cli", {"--help", "lancer"}, 2, ""},
       }) {
    std::string trace = c.program;
    for (const auto& w : c.words) trace += " " + w;
    SCOPED_TRACE(trace);
    const Outcome o = run((prog_.path() / c.program).string(), c.words, prog_.path());
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err);
    }
  }
}


// One case of a program's command line: what it exits with, and a piece of
// what it says ("@DATA" stands for a folder of the test's data, "@PROG" for
// the program directory). The cases run in their order: the RHS file that
// rhsgen writes serves those after it.
struct CommandCase {
  std::string program;
  std::vector<std::string> words;
  int code;
  bool on_err;  // the piece is on standard error, else on standard output
  std::string piece;
};

std::string with_paths(std::string text, const fs::path& data, const fs::path& prog) {
  for (const auto& [mark, path] : {std::pair{std::string("@DATA"), data}, std::pair{std::string("@PROG"), prog}})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), path.string());
  return text;
}

std::string tried(const std::string& program) { return "Essayez « " + program + " --help ».\n"; }

TEST_F(HelpAndVersion, CommandLineConventions) {
  const fs::path data = prog_.path() / "donnees";
  fs::create_directories(data / "dossier");
  std::ofstream(data / "seul.rha") << "x\r\n";  // an RHA file without its chaining files
  const std::vector<CommandCase> cases = {
      {"kestro-cli", {"-h"}, 0, false, "Usage : kestro-cli lancer "},
      {"kestro-cli", {"-V"}, 0, false, "kestro-cli (pmsi-ssr) "},
      {"kestro-cli", {"lancer", "-h"}, 0, false, "Usage : kestro-cli lancer --rhs"},
      {"kestro-cli", {"--help"}, 0, false, "3 lancement\nterminé après l'avertissement"},
      {"kestro-cli", {}, 2, true, "kestro-cli : commande manquante\n" + tried("kestro-cli")},
      {"kestro-cli", {"grouper"}, 2, true, "kestro-cli : commande inconnue : grouper\n" + tried("kestro-cli")},
      {"kestro-cli", {"lancer", "--rhs=a.txt", "--semestre=3", "--annee=2003"}, 2, true,
       "kestro-cli : semestre incorrect : 3\n" + tried("kestro-cli")},
      {"kestro-cli", {"lancer", "--rhs", "a.txt", "--semestre", "1", "--annee=2003", "--sans-chainage=oui"}, 2,
       true, "kestro-cli : l'option --sans-chainage ne prend pas de valeur\n"},
      {"kestro-cli", {"lancer", "--rhs=a", "--rhs=b"}, 2, true, "kestro-cli : option répétée : --rhs\n"},
      {"kestro-cli", {"lancer", "--vite"}, 2, true, "kestro-cli : argument inconnu : --vite\n"},
      {"kestro-cli", {"bilan", "--format=xml"}, 2, true, "kestro-cli : format incorrect : xml\n"},
      {"kestro-cli", {"lancer", "--rhs=@DATA/absent.txt", "--semestre=1", "--annee=2003", "--sans-chainage"}, 1,
       true, "Fichier introuvable \nFichier introuvable !\n--rhs @DATA/absent.txt : fichier introuvable\n"},
      {"kestro-cli", {"lancer", "--rhs", "@DATA/dossier", "--semestre", "1", "--annee", "2003", "--sans-chainage"},
       1, true, "Fichier introuvable !\n--rhs @DATA/dossier : c'est un dossier, pas un fichier\n"},
      {"rhsgen", {"--count=dix"}, 2, true,
       "rhsgen : 'dix' : le nombre de lignes est un nombre à partir de 0\n" + tried("rhsgen")},
      {"rhsgen", {"--seed=3", "--count=40", "--semester=1", "--year=2003", "--output=@DATA/rhs.txt"}, 0, true,
       "rhsgen : 40 lignes, "},
      {"chaingen", {"--rhs=@DATA/rhs.txt", "--ano-hosp=@DATA/ano.txt"}, 0, true,
       " séjours lus dans @DATA/rhs.txt ; @DATA/ano.txt : "},
      {"chaingen", {"--rhs"}, 2, true, "chaingen : valeur manquante après --rhs\n" + tried("chaingen")},
      {"chaingen", {"--seed=x", "--rhs=a"}, 2, true, "chaingen : nombre incorrect après --seed : x\n"},
      {"kestro-cli",
       {"lancer", "--rhs=@DATA/rhs.txt", "--ano-hosp=@DATA/absent.txt", "--semestre=1", "--annee=2003"}, 1, true,
       "--ano-hosp @DATA/absent.txt : fichier introuvable\n"},
      // A launch that completes: 0 without warning, 3 after the one of a
      // period that most RHS fall outside.
      {"kestro-cli", {"lancer", "--rhs=@DATA/rhs.txt", "--semestre=1", "--annee=2003", "--sans-chainage"}, 0,
       false, "@PROG/wks/rhs.log\n"},
      {"kestro-cli", {"lancer", "--rhs=@DATA/rhs.txt", "--semestre=2", "--annee=2003", "--sans-chainage"}, 3,
       true, "sont hors de la période choisie (Deuxième Semestre 2003)"},
#ifdef HV_EXPORT
      {"kestro-cli", {"export", "--rha=x.rha", "--destination=@DATA", "--taille-volume=100"}, 2, true,
       "kestro-cli : taille de volume incorrecte (65536 octets au moins) : 100\n"},
      {"kestro-cli", {"export", "--rha=@DATA/absent.rha", "--destination=@DATA"}, 1, true,
       "Fichier non trouvé\n--rha @DATA/absent.rha : fichier introuvable\n"},
      {"kestro-cli", {"export", "--rha=@DATA/seul.rha", "--destination=@DATA"}, 1, true,
       "Absence de fichier de chaînage associé\nFichier introuvable : @PROG/wks/seul.ano\n"
       "Fichier introuvable : @PROG/wks/seul.sha\nFichier introuvable : @PROG/wks/seul.ctrls\n"},
#endif
      {"tutelle", {"-h"}, 0, false, "Usage : tutelle cles "},
      {"tutelle", {"ouvrir", "--prive=a", "--archive=b"}, 2, true, "tutelle : --sortie manquant\n" + tried("tutelle")},
      {"tutelle", {"ouvrir", "--prive=@DATA/absent.pem", "--archive=@DATA", "--sortie=@DATA/ouvert"}, 1, true,
       "tutelle : erreur : clef privée illisible : @DATA/absent.pem\n"},
      {"Setup", {"--silencieux"}, 2, true, "Setup : dossier manquant après --silencieux\n" + tried("Setup")},
      {"Setup", {"--silencieux", "-h"}, 0, false, "Usage : Setup\n"},
      {"tabc", {}, 2, true, "tabc : aucune source à compiler\n" + tried("tabc")},
  };
  std::vector<Program> all = programs();
  for (const CommandCase& c : cases) {
    std::vector<std::string> words;
    std::string trace = c.program;
    for (const auto& w : c.words) {
      words.push_back(with_paths(w, data, prog_.path()));
      trace += " " + w;
    }
    SCOPED_TRACE(trace);
    const auto p = std::find_if(all.begin(), all.end(), [&](const Program& x) { return x.name == c.program; });
    if (p == all.end()) {
      ADD_FAILURE() << c.program << " is not in this build";
      continue;
    }
    const Outcome o = run(in_prog(*p), words, prog_.path());
    EXPECT_EQ(o.code, c.code) << o.err;
    const std::string& said = c.on_err ? o.err : o.out;
    EXPECT_NE(said.find(with_paths(c.piece, data, prog_.path())), std::string::npos) << said;
    // A usage error is its one line and where to look, nothing more.
    if (c.code == 2) {
      EXPECT_EQ(o.err.find('\n'), o.err.find(tried(c.program)) - 1) << o.err;
    }
  }
}
}  // namespace
#endif
