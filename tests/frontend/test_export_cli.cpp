// kestro-cli export after kestro-cli lancer on generated data, opened by the
// authority's tool: the four files come back byte for byte. Also the lines
// on the terminal and the exit statuses.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_run.h"

namespace kestro::test {
namespace {

// Compared with the whole of standard error, so every character counts. The bracketed word is the
// answer the command line gives itself.
const std::string kFirstDisk =
    "Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. Appuyez "
    "sur OK pour commencer. [OK]\n";
// Ends in two spaces and no newline. The answer, "[Non]\n" or "[Oui]\n", follows on the same line.
const std::string kReplace =
    "Un fichier arhssr.ZIP existe déjà sur la disquette. Voulez-vous le remplacer ?  ";

// rhsgen and chaingen build 2500 M11 records and their matching anohosp file from seed 11. tutelle
// makes a key pair and writes `pub.key` into the program directory. lancer runs the chain, export
// splits the result into 65536-byte volumes, and tutelle ouvrir must then give back the four files
// unchanged.
TEST(KestroCliExport, RoundTripThroughTheAuthoritysTool) {
  ProgramDir prog;
  // The name holds a space and accented letters, so every tool gets such a path.
  fs::path in = prog.data() / "mes données";
  fs::create_directories(in);
  fs::path rhs = in / "sem1.txt", ano = in / "anohosp.txt";
  ASSERT_EQ(run_tool(prog, "rhsgen",
                     {"--seed", "11", "--count", "2500", "--semester", "1", "--year", "2003", "--formats",
                      "M11", "--output", rhs.string()}),
            0);
  ASSERT_EQ(run_tool(prog, "chaingen", {"--seed", "11", "--rhs", rhs.string(), "--ano-hosp", ano.string()}),
            0);
  fs::path priv = prog.data() / "prive.pem";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"cles", "--prive", priv.string(), "--pub", (prog.path() / "pub.key").string(), "--bits",
                      "2048", "--force"}),
            0);
  CliRun launch = run_cli(prog, {"lancer", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--semestre",
                                 "1", "--annee", "2003"});
  ASSERT_EQ(launch.status, 0) << launch.err;

  fs::path dest = prog.data() / "envoi";
  fs::create_directories(dest);
  // lancer leaves `sem1.rha` in the working directory, and export is given it there.
  const std::string rha = (prog.wks() / "sem1.rha").string();
  CliRun ex =
      run_cli(prog, {"export", "--rha", rha, "--destination", dest.string(), "--taille-volume", "65536"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  EXPECT_EQ(ex.err, kFirstDisk);
  EXPECT_EQ(ex.out, "Exportation réalisée avec succès.\n");
  auto names = names_in(dest);
  // 65536 bytes cannot hold the data generated above, so the archive has to span volumes: `.z01`
  // first and `.zip` last.
  ASSERT_GE(names.size(), 2u) << "expected a set of volumes";
  EXPECT_EQ(names.front(), "arhssr.z01");
  EXPECT_EQ(names.back(), "arhssr.zip");
  for (const auto& n : names) EXPECT_LE(fs::file_size(dest / n), 65536u) << n;
  // Neither the archive nor its encrypted copy stays behind in the working directory.
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip"));
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip.crypt"));

  fs::path out = prog.data() / "ouvert";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"ouvrir", "--prive", priv.string(), "--archive", (dest / "arhssr.zip").string(),
                      "--sortie", out.string()}),
            0);
  // The opened archive holds these four files and nothing else.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"sem1.ano", "sem1.ctrls", "sem1.rha", "sem1.sha"}));
  for (const char* n : {"sem1.rha", "sem1.sha", "sem1.ano", "sem1.ctrls"})
    EXPECT_TRUE(slurp(out / n) == slurp(prog.wks() / n)) << n;

  // Again into the same folder: No without --remplacer, Yes with it.
  CliRun no = run_cli(prog, {"export", "--rha", rha, "--destination", dest.string()});
  // Without `--remplacer` the question is answered No. Status is 1 and the destination keeps the
  // volumes from the first export.
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(no.err, kFirstDisk + kReplace + "[Non]\n");
  EXPECT_EQ(no.out, "");
  EXPECT_EQ(names_in(dest), names);
  // With `--remplacer` the answer is Yes. The default volume size gives a single volume, and the
  // earlier `.z01` files are removed.
  CliRun yes = run_cli(prog, {"export", "--rha", rha, "--destination", dest.string(), "--remplacer"});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.err, kFirstDisk + kReplace + "[Oui]\n");
  // One disk's worth on the medium: the old volumes are gone.
  EXPECT_EQ(names_in(dest), std::vector<std::string>{"arhssr.zip"});
}

// One bad command line, the status expected, and the start of standard error.
struct Words {
  const char* name;
  std::vector<std::string> words;
  int status;
  const char* err_start;
};

void PrintTo(const Words& w, std::ostream* os) { *os << w.name; }

class KestroCliExportWords : public ::testing::TestWithParam<Words> {};

// `rfind(start, 0) == 0` holds only when `err` begins with `err_start`. Nothing may go to standard
// output.
TEST_P(KestroCliExportWords, StatusAndFirstLine) {
  ProgramDir prog;
  CliRun r = run_cli(prog, GetParam().words);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(r.err.rfind(GetParam().err_start, 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
}

// Malformed arguments give status 2 before any file is touched. An empty or missing RHA path gives
// status 1. 65535 is refused here while 65536 passed the round trip, and "1e6" is refused too.
INSTANTIATE_TEST_SUITE_P(
    Export, KestroCliExportWords,
    ::testing::Values(
        Words{"NoRha", {"export", "--destination", "/tmp"}, 2, "kestro-cli : --rha manquant"},
        Words{"NoDestination", {"export", "--rha", "x.rha"}, 2, "kestro-cli : --destination manquant"},
        Words{"SmallVolume",
              {"export", "--rha", "x.rha", "--destination", "/tmp", "--taille-volume", "65535"},
              2,
              "kestro-cli : taille de volume incorrecte"},
        Words{"BadVolume",
              {"export", "--rha", "x.rha", "--destination", "/tmp", "--taille-volume", "1e6"},
              2,
              "kestro-cli : taille de volume incorrecte"},
        Words{"Unknown",
              {"export", "--rha", "x.rha", "--destination", "/tmp", "--vite"},
              2,
              "kestro-cli : argument inconnu : --vite"},
        Words{"EmptyRha",
              {"export", "--rha", "", "--destination", "/tmp"},
              1,
              "Fichier de RHA non renseigné\n"},
        Words{"MissingRha",
              {"export", "--rha", "/nonexistent/x.rha", "--destination", "/tmp"},
              1,
              "Fichier introuvable \nFichier non trouvé\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kestro::test
