// kestro-cli export after kestro-cli lancer on generated data, opened by the
// authority's tool: the four files come back byte for byte. Also the lines
// on the terminal and the exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "cli_run.h"
#include "export_fixture.h"

namespace kestro::test {
namespace {

// Expected at the head of standard error in the runs that get as far as the question of the
// medium, the successful first export among them.
const std::string kFirstDisk =
    "Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. Appuyez "
    "sur OK pour commencer. [OK]\n";
// Ends with two blanks and no newline: the answer, "[Non]" or "[Oui]", is appended on the same
// line in the expected strings below.
const std::string kReplace =
    "Un fichier arhssr.ZIP existe déjà sur la disquette. Voulez-vous le remplacer ?  ";
// Printed only after a Yes answer to the replacement question, before the old set is touched.
const std::string kOldArchiveLost =
    "L'ancienne archive va être supprimée avant l'écriture de la nouvelle : elle sera perdue si "
    "l'exportation échoue. [OK]\n";
// Closes a declined replacement, after "[Non]\n".
const std::string kNotDone = "Export non réalisé.\n";

// Generates a semester, makes a key pair, launches, exports in 64 KiB volumes, opens the set with
// the key and compares the four files with those in wks, then exports twice more into the same
// folder.
TEST(KestroCliExport, RoundTripThroughTheAuthoritysTool) {
  ProgramDir prog;
  fs::path in = prog.data() / "mes données";
  fs::create_directories(in);
  fs::path rhs = in / "sem1.txt", ano = in / "anohosp.txt";
  // Fixed seeds make rhsgen and chaingen produce the same input on every run.
  ASSERT_EQ(run_tool(prog, "rhsgen",
                     {"--seed", "11", "--count", "2500", "--semester", "1", "--year", "2003", "--formats",
                      "M11", "--output", rhs.string()}),
            0);
  ASSERT_EQ(run_tool(prog, "chaingen", {"--seed", "11", "--rhs", rhs.string(), "--ano-hosp", ano.string()}),
            0);
  fs::path priv = prog.data() / "prive.pem";
  // The public key goes to pub.key in the program directory, where the export looks for it (the
  // NoPublicKey case below removes it and gets the key-not-found error).
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"cles", "--prive", priv.string(), "--pub", (prog.path() / "pub.key").string(), "--bits",
                      "2048", "--force"}),
            0);
  CliRun launch = run_cli(prog, {"lancer", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--semestre",
                                 "1", "--annee", "2003"});
  // The launch must succeed because its sem1.rha in wks is what the export sends.
  ASSERT_EQ(launch.status, 0) << launch.err;

  fs::path dest = prog.data() / "envoi";
  fs::create_directories(dest);
  const std::string rha = (prog.wks() / "sem1.rha").string();
  // 65536 is the smallest accepted volume size: SmallVolume below shows 65535 refused with status
  // 2.
  CliRun ex =
      run_cli(prog, {"export", "--rha", rha, "--destination", dest.string(), "--taille-volume", "65536"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  EXPECT_EQ(ex.err, kFirstDisk);
  EXPECT_EQ(ex.out, "Exportation réalisée avec succès.\n");
  auto names = names_in(dest);
  // The checks on front and back expect names_in to list "arhssr.z01" first and the closing
  // "arhssr.zip" last.
  ASSERT_GE(names.size(), 2u) << "expected a set of volumes";
  EXPECT_EQ(names.front(), "arhssr.z01");
  EXPECT_EQ(names.back(), "arhssr.zip");
  // No volume may pass the requested size.
  for (const auto& n : names) EXPECT_LE(fs::file_size(dest / n), 65536u) << n;
  // The archive and its encrypted copy are built in wks and must not stay there after success.
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip"));
  EXPECT_FALSE(fs::exists(prog.wks() / "arhssr.zip.crypt"));

  fs::path out = prog.data() / "ouvert";
  // The set is opened from its .zip with the private key; the output must hold exactly the four
  // files, each byte-equal to its source in wks.
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"ouvrir", "--prive", priv.string(), "--archive", (dest / "arhssr.zip").string(),
                      "--sortie", out.string()}),
            0);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"sem1.ano", "sem1.ctrls", "sem1.rha", "sem1.sha"}));
  for (const char* n : {"sem1.rha", "sem1.sha", "sem1.ano", "sem1.ctrls"})
    EXPECT_TRUE(read_bytes(out / n) == read_bytes(prog.wks() / n)) << n;

  // Again into the same folder: No without --remplacer, Yes with it.
  CliRun no = run_cli(prog, {"export", "--rha", rha, "--destination", dest.string()});
  // Declining ends with status 1 and leaves the listing of the destination unchanged.
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(no.err, kFirstDisk + kReplace + "[Non]\n" + kNotDone);
  EXPECT_EQ(no.out, "");
  EXPECT_EQ(names_in(dest), names);
  // Without --taille-volume the new set is written as a single archive, so the old volumes must
  // disappear.
  CliRun yes = run_cli(prog, {"export", "--rha", rha, "--destination", dest.string(), "--remplacer"});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.err, kFirstDisk + kReplace + "[Oui]\n" + kOldArchiveLost);
  // One disk's worth on the medium: the old volumes are gone.
  EXPECT_EQ(names_in(dest), std::vector<std::string>{"arhssr.zip"});
}

// The program directory's kestro-cli as its own process, its outputs in
// files, every file it writes limited to limit bytes when given (writes past
// it fail as on a full disk).
CliRun run_process(const ProgramDir& prog, const std::vector<std::string>& words,
                   std::optional<rlim_t> limit = std::nullopt) {
  // Every call writes cli.out and cli.err in the data folder, overwriting those of the previous
  // call.
  const std::string exe = (prog.path() / "kestro-cli").string();
  const std::string out = (prog.data() / "cli.out").string(), err = (prog.data() / "cli.err").string();
  // execv takes char* const[], hence the const_cast; the pointers stay valid because exe and words
  // outlive the call, and the list must end with nullptr.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  // Soft and hard limits are equal; with no limit given both are RLIM_INFINITY and setrlimit is
  // not called.
  const rlimit rl{limit.value_or(RLIM_INFINITY), limit.value_or(RLIM_INFINITY)};
  const pid_t pid = fork();
  if (pid == 0) {
    // 126 marks a failure to prepare the child, kept apart from 127 for a failed execv.
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
    // By default SIGXFSZ kills a process writing past RLIMIT_FSIZE; ignored, the write fails with
    // EFBIG instead and kestro-cli sees an ordinary write error.
    signal(SIGXFSZ, SIG_IGN);
    if (limit && setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  CliRun run;
  int status = 0;
  // A failed fork or wait returns a default CliRun without reading the output files.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  // A normal exit gives its code, a death by signal the negated signal number, e.g. -9 for
  // SIGKILL.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.out = read_bytes(out);
  run.err = read_bytes(err);
  return run;
}

// A run's files in wks, pub.key, and a destination folder holding the set of
// an earlier export in volumes.
struct Hostile {
  // Declared before dest because dest is initialised from prog.data().
  ProgramDir prog;
  fs::path dest = prog.data() / "envoi";
  std::vector<std::string> words;  // after "export --rha RHA"
  // Empty means the run gets no file-size limit.
  std::optional<rlim_t> limit;
  std::string err;  // expected on standard error

  // The working directory as a string, used both as a destination to refuse and inside the
  // expected message.
  std::string w() const { return prog.wks().string(); }
  std::string not_the_working_directory() const {
    return "Le dossier de destination ne peut pas être le répertoire de travail (" + w() +
           ") : choisissez un autre dossier.\n";
  }
};

struct HostileCase {
  const char* name;
  std::function<void(Hostile&)> prepare;
};

// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class KestroCliExportHostile : public ::testing::TestWithParam<HostileCase> {};

// Each ends with status 1, its message, nothing on standard output, and
// nothing lost: the run's files and the destination byte for byte as they
// were (the key file of the working directory is renewed by every export
// that gets as far as the encryption).
TEST_P(KestroCliExportHostile, RefusesAndLosesNothing) {
  // Each case starts from a fresh program directory with run files in wks and an earlier
  // three-volume set in dest.
  Hostile h;
  write_run(h.prog, noise(150000, 5));
  fs::create_directories(h.dest);
  const std::string rha = (h.prog.wks() / "run.rha").string();
  CliRun first = run_process(
      h.prog, {"export", "--rha", rha, "--destination", h.dest.string(), "--taille-volume", "65536"});
  ASSERT_EQ(first.status, 0) << first.err;
  // With 65536-byte volumes these run files give exactly two numbered volumes and the closing
  // archive.
  ASSERT_EQ(names_in(h.dest), (std::vector<std::string>{"arhssr.z01", "arhssr.z02", "arhssr.zip"}));
  // prepare may alter the folders (remove pub.key, add a link, put a folder in place of a volume)
  // before the snapshots, so those changes are part of the state that must be kept.
  GetParam().prepare(h);
  auto wks = snapshot(h.prog.wks());
  const auto dest = snapshot(h.dest);

  std::vector<std::string> words{"export", "--rha", rha};
  words.insert(words.end(), h.words.begin(), h.words.end());
  CliRun r = run_process(h.prog, words, h.limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, h.err);
  EXPECT_EQ(r.out, "");
  auto wks_after = snapshot(h.prog.wks());
  // Dropped from both snapshots so a renewed key file is not counted as a change.
  for (auto* files : {&wks, &wks_after}) files->erase("aleat.sym.cle.crypt");
  EXPECT_EQ(wks_after, wks);
  EXPECT_EQ(snapshot(h.dest), dest);
}

INSTANTIATE_TEST_SUITE_P(
    Export, KestroCliExportHostile,
    ::testing::Values(
        HostileCase{"WorkingDirectory",
                    [](Hostile& h) {
                      // --remplacer is given so the refusal must come from the working-directory
                      // check, not from the replacement question.
                      h.words = {"--destination", h.w(), "--remplacer"};
                      h.err = h.not_the_working_directory();
                    }},
        HostileCase{"WorkingDirectoryInVolumes",
                    [](Hostile& h) {
                      h.words = {"--destination", h.w(), "--taille-volume", "65536", "--remplacer"};
                      h.err = h.not_the_working_directory();
                    }},
        HostileCase{"WorkingDirectoryThroughALinkAndDotDot",
                    [](Hostile& h) {
                      // The destination reaches wks through a link, a ".." and a name in capitals;
                      // the expected refusal is still the working-directory message.
                      fs::create_directory_symlink(h.prog.path(), h.prog.data() / "programme");
                      h.words = {"--destination",
                                 (h.prog.data() / "programme" / "wks" / ".." / "WKS").string(),
                                 "--taille-volume", "65536", "--remplacer"};
                      h.err = h.not_the_working_directory();
                    }},
        HostileCase{"NoPublicKey",
                    [](Hostile& h) {
                      fs::remove(h.prog.path() / "pub.key");
                      h.words = {"--destination", h.dest.string(), "--remplacer"};
                      h.err = "Erreur Grave : Fichier contenant la clef de chiffrement non trouvé\n";
                    }},
        HostileCase{"NoDestination",
                    [](Hostile& h) {
                      // The message names the archive path inside the missing folder.
                      h.words = {"--destination", (h.dest / "absent").string()};
                      h.err = "Chemin d'accès introuvable [" + (h.dest / "absent" / "arhssr.zip").string() +
                              "]\n";
                    }},
        HostileCase{"EmptyDestination",
                    [](Hostile& h) {
                      // An empty destination yields the bare archive name in the message.
                      h.words = {"--destination", ""};
                      h.err = "Chemin d'accès introuvable [arhssr.zip]\n";
                    }},
        HostileCase{"ReplacementDeclined",
                    [](Hostile& h) {
                      // Without --remplacer the question is answered No.
                      h.words = {"--destination", h.dest.string(), "--taille-volume", "65536"};
                      h.err = kFirstDisk + kReplace + "[Non]\n" + kNotDone;
                    }},
        // The new set fills up the disk half way: the old one stays whole.
        HostileCase{
            "DiskFullWhileReplacingInAFolder",
            [](Hostile& h) {
              // The set in one volume this time. The earlier set's size
              // less 200 bytes is more than the encrypted archive (the set
              // also holds the 354-byte key file and the headers) and less
              // than the archive sent.
              std::uintmax_t set = 0;
              // Sum of the earlier set's sizes.
              for (const auto& n : names_in(h.dest)) set += fs::file_size(h.dest / n);
              // E.g. a set of 150800 bytes would give a limit of 150600 bytes for every file the
              // run writes.
              h.limit = set - 200;
              h.words = {"--destination", h.dest.string(), "--taille-volume", "200000", "--remplacer"};
              h.err = kFirstDisk + kReplace + "[Oui]\n" +
                      "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter.\n";
            }},
        // A folder in place of one of the new set's volumes.
        HostileCase{"FolderInPlaceOfAVolume",
                    [](Hostile& h) {
                      // A non-empty folder takes the second volume's name.
                      fs::remove(h.dest / "arhssr.z02");
                      fs::create_directories(h.dest / "arhssr.z02" / "x");
                      h.words = {"--destination", h.dest.string(), "--taille-volume", "65536", "--remplacer"};
                      h.err = kFirstDisk + kReplace + "[Oui]\n" +
                              "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter.\n";
                    }}),
    [](const auto& p) { return std::string(p.param.name); });

// One usage case: the words after the program name, the expected status and the expected start of
// standard error.
struct Words {
  const char* name;
  std::vector<std::string> words;
  int status;
  const char* err_start;
};

void PrintTo(const Words& w, std::ostream* os) { *os << w.name; }

class KestroCliExportWords : public ::testing::TestWithParam<Words> {};

TEST_P(KestroCliExportWords, StatusAndFirstLine) {
  ProgramDir prog;
  CliRun r = run_cli(prog, GetParam().words);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // rfind with position 0 only matches at the start, so this checks a prefix.
  EXPECT_EQ(r.err.rfind(GetParam().err_start, 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
}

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
