// Setup --silencieux as administrators run it over SSH: no display, the
// update set beside the program, texts on the terminal, an exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <filesystem>
#include <optional>

#include "support.h"
#include "updater/archive.h"

namespace pmsi::updater {
namespace {

// Printed on standard output before the final message in the tests that put an x.orvel file in the
// update folder, and absent in those that do not.
const char kReminder[] =
    "ATTENTION : il vous reste encore la mise à jour des modules à effectuer dans ORVEL-MCO !\n";

class Silent : public ::testing::Test {
 protected:
  // Each test gets its own update folder with Setup and rundll linked into it, so Setup finds its
  // update set beside itself, and a private runtime folder that holds its instance lock.
  Silent() {
    std::filesystem::create_directories(upd());
    std::filesystem::create_symlink(SETUP_EXE, upd() + "/Setup");
    std::filesystem::create_symlink(RUNDLL_EXE, upd() + "/rundll");
    std::filesystem::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
    // msgFin is written in the single-byte encoding setup.ini uses and is expected back on
    // standard output as the text the tests compare with.
    test::write_bytes(upd() + "/setup.ini",
                      "[RENOVIX]\r\nnomExe=prog\r\nnomProd=Produit\r\nmsgFin=Mise \xE0 jour termin\xE9"
                      "e.\r\n");
    test::make_zip(upd() + "/maj.cmp", {{"prog", "new"}, {"doc/aide.txt", "aide"}});
    // The product starts with only an old prog, so doc/aide.txt arrives as a new file.
    test::write_bytes(prod() + "/prog", "old");
  }

  std::string upd() const { return dir_.file("upd"); }
  std::string prod() const { return dir_.file("prod"); }
  std::string runtime() const { return dir_.file("runtime"); }

  test::Run setup(const std::vector<std::string>& words, const std::string& cwd = "",
                  std::optional<long> file_size_limit = std::nullopt) {
    // Runs through here place the lock in the fixture's runtime folder.
    return setup_in(words, {"XDG_RUNTIME_DIR=" + runtime()}, cwd, file_size_limit);
  }
  test::Run setup_in(const std::vector<std::string>& words, std::vector<std::string> env,
                     const std::string& cwd = "", std::optional<long> file_size_limit = std::nullopt) {
    std::vector<std::string> argv{upd() + "/Setup"};
    argv.insert(argv.end(), words.begin(), words.end());
    // No display at all, as over SSH.
    env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"});
    return test::run(argv, cwd, env, file_size_limit);
  }

  test::TempDir dir_;
};

TEST_F(Silent, InstallsWithTheReminderAndFinalMessageOnStandardOutput) {
  test::write_bytes(upd() + "/x.orvel", "");
  // Progress goes to standard error, the reminder and final message to standard output.
  test::Run r = setup({"--silencieux", prod()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kReminder) + "Mise à jour terminée.\n");
  EXPECT_EQ(r.err, "Extraction des fichiers ...\n");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
  EXPECT_EQ(test::read_bytes(prod() + "/doc/aide.txt"), "aide");
}

TEST_F(Silent, StartedByARelativeNameItsRundllStillRegisters) {
  test::make_zip(upd() + "/dll.cmp", {{"libregprobe.so", test::read_bytes(REGPROBE_DIR "/libregprobe.so")}});
  test::write_bytes(upd() + "/regdll.lst", "libregprobe.so\r\n");
  // Started as ./Setup from inside the update folder, so finding rundll beside itself cannot rely
  // on an absolute program path.
  test::Run r = test::run({"./Setup", "--silencieux", prod()}, upd(), {"XDG_RUNTIME_DIR=" + runtime()});
  EXPECT_EQ(r.code, 0) << r.err;
  // rundll has been waited for.
  EXPECT_EQ(test::read_bytes(prod() + "/regprobe.marker"), "registered");
}

TEST_F(Silent, RelativeFolderAndEmptyFinalMessage) {
  test::write_bytes(upd() + "/setup.ini", "[RENOVIX]\r\nnomExe=prog\r\n");
  // The folder "prod" is taken against the working folder dir_; with no msgFin, nothing at all
  // reaches standard output.
  test::Run r = setup({"--silencieux", "prod"}, dir_.str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

// The folder joined to the flag, as every option of the programs takes it.
TEST_F(Silent, TheFolderMayBeJoinedToTheFlag) {
  test::Run r = setup({"--silencieux=" + prod()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

struct RefusalCase {
  const char* what;
  std::vector<std::string> words;  // "PROD" stands for the product folder
  int code;
  std::string err;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

// A usage error is one line and where to look, not the whole usage.
const std::string kNoFolder = "Setup : dossier manquant après --silencieux\nEssayez « Setup --help ».\n";

// Runs each refusal case on a fresh Silent fixture.
class SilentRefusal : public Silent, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SilentRefusal, ExitCodeAndMessageNothingInstalled) {
  std::vector<std::string> words;
  // PROD is swapped for the real product folder, known only once the fixture exists.
  for (const std::string& w : GetParam().words) words.push_back(w == "PROD" ? prod() : w);
  test::Run r = setup(words);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

// Usage faults exit 2 with one line and a pointer to --help; a folder that does not exist exits 1
// with a message naming nomProd, here Produit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentRefusal,
    ::testing::Values(
        RefusalCase{"no folder", {"--silencieux"}, 2, kNoFolder},
        RefusalCase{"empty folder word", {"--silencieux", ""}, 2, kNoFolder},
        RefusalCase{"empty joined folder", {"--silencieux="}, 2, kNoFolder},
        RefusalCase{"two folders",
                    {"--silencieux", "PROD", "autre"},
                    2,
                    "Setup : argument en trop : autre\nEssayez « Setup --help ».\n"},
        RefusalCase{"missing folder",
                    {"--silencieux", "/pmsi-absent-folder"},
                    1,
                    "Le répertoire indiqué ne correspond pas au répertoire de Produit !\n"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

// Without a display, before any lock, alone or after --silencieux: the
// usage or the version, and nothing installed.
TEST_F(Silent, HelpAndVersionNeedNothing) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--silencieux", "--help"}, {"--silencieux", "--version"}, {"-h"},
           {"-V"}, {"--silencieux", "-h"}, {"--silencieux", "-V"}}) {
    // Names the word under test and whether it followed --silencieux.
    SCOPED_TRACE(words.back() + (words.size() > 1 ? " after --silencieux" : ""));
    test::Run r = setup(words);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const bool help = words.back() == "--help" || words.back() == "-h";
    // rfind from position 0 is a prefix test: help must start with the usage line, version with
    // the program name and its package.
    EXPECT_EQ(r.out.rfind(help ? "Usage : Setup\n" : "Setup (pmsi-ssr) ", 0), 0u)
        << r.out;
  }
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

TEST_F(Silent, HostileArchiveIsRefusedWithExitOne) {
  // An entry with an absolute path is refused before anything reaches the product; the message
  // names the archive and, in parentheses, the entry.
  test::make_zip(upd() + "/maj.cmp", {{"prog", "hostile"}, {"/etc/pmsi-evil", "x"}});
  test::write_bytes(upd() + "/x.orvel", "");
  test::Run r = setup({"--silencieux", prod()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");  // neither reminder nor final message: nothing was installed
  EXPECT_EQ(r.err,
            "Extraction des fichiers ...\nArchive de mise à jour refusée : maj.cmp (/etc/pmsi-evil)\n");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

// A kill while the files were put in place: the next Setup first takes that
// update back, says so, then installs the update whole.
TEST_F(Silent, AnUpdateKilledMidCommitIsTakenBackThenInstalledWhole) {
  test::make_zip(upd() + "/maj.cmp", {{"prog", "new"},
                                      {"doc/aide.txt", "aide"},
                                      {"tab/t1.tab", "t1 v2"},
                                      {"tab/t2.tab", "t2 v2"},
                                      {"tab/t3.tab", "t3 v2"}});
  for (int step : {1, 4, 8}) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    // The product is rebuilt each round so every kill starts from the same old files.
    std::filesystem::remove_all(prod());
    test::write_bytes(prod() + "/prog", "old");
    for (const char* t : {"t1", "t2", "t3"}) test::write_bytes(prod() + "/tab/" + t + ".tab", "v1");
    const pid_t pid = ::fork();
    if (pid == 0) {
      int seen = 0;
      Staging staging({}, [&] {
        if (seen++ == step) ::raise(SIGKILL);
      });
      // commit's result is not looked at: the child is meant to die inside it.
      if (staging.plan(upd() + "/maj.cmp", prod(), Layout::keep_folders).ok() && staging.stage().ok())
        staging.commit();
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Proves the kill came before the commit ended, so there was something to take back.
    ASSERT_TRUE(WIFSIGNALED(status));

    test::Run r = setup({"--silencieux", prod()});

    EXPECT_EQ(r.code, 0) << r.err;
    // The rollback notice comes first, before extraction of the new update starts.
    EXPECT_EQ(r.err, "La mise à jour interrompue de " + prod() +
                         " a été annulée : ses fichiers sont revenus à la version d'avant.\n"
                         "Extraction des fichiers ...\n");
    EXPECT_EQ(r.out, "Mise à jour terminée.\n");
    // Without modes, the snapshot must hold exactly the new files, with no staging folder and no
    // old file left over.
    EXPECT_EQ(test::snapshot(prod()), (std::map<std::string, std::string>{{"doc", "<dir>"},
                                                                          {"doc/aide.txt", "aide"},
                                                                          {"prog", "new"},
                                                                          {"tab", "<dir>"},
                                                                          {"tab/t1.tab", "t1 v2"},
                                                                          {"tab/t2.tab", "t2 v2"},
                                                                          {"tab/t3.tab", "t3 v2"}}));
  }
}

// One byte of the central directory's name of an entry changed: the local
// header says otherwise, and nothing is installed.
TEST_F(Silent, AnEntryWhoseHeadersDisagreeRefusesTheUpdate) {
  test::make_zip(upd() + "/maj.cmp", {{"prog", "new"}, {"tab/t17.tab", "t17 v2"}});
  test::write_bytes(prod() + "/tab/t17.tab", "t17 v1");
  const auto before = test::snapshot(prod());
  std::string bytes = test::read_bytes(upd() + "/maj.cmp");
  // A zip central directory record has a 46-byte fixed part, so the name starts there; index 9 of
  // tab/t17.tab is its 'a', which becomes 0x7F, while the local header keeps the true name.
  bytes[test::central_record(bytes, "tab/t17.tab") + 46 + 9] = 0x7F;
  test::write_bytes(upd() + "/maj.cmp", bytes);

  test::Run r = setup({"--silencieux", prod()});

  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The changed byte is shown escaped in the message, after the entry's first nine characters.
  EXPECT_EQ(
      r.err,
      "Extraction des fichiers ...\nArchive de mise à jour refusée : maj.cmp (tab/t17.t\\x7Fb : l'en-tête "
      "local ne correspond pas au répertoire central (nom))\n");
  // The product is untouched: tab/t17.tab still holds its first version.
  EXPECT_EQ(test::snapshot(prod()), before);
}

TEST_F(Silent, AnotherInstanceRefusesButADeadOnesLockIsTakenOver) {
  const QString lock_name = QString::fromStdString(runtime() + "/pmsi-Setup.lock");
  {
    QLockFile held(lock_name);
    // The test process holds the lock and is alive, so Setup must refuse.
    ASSERT_TRUE(held.tryLock(0));
    test::Run r = setup({"--silencieux", prod()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Une instance de ce programme est déjà lancé !\n");
    EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
  }
  // A lock left by a process that has ended.
  test::Run gone = test::run({"/bin/sh", "-c", "echo $$ > " + dir_.file("pid")});
  ASSERT_EQ(gone.code, 0);
  std::string pid = test::read_bytes(dir_.file("pid"));
  // Written by hand in QLockFile's layout of pid, application name and an empty host line; echo's
  // newline already ends the pid line.
  test::write_bytes(runtime() + "/pmsi-Setup.lock", pid + "Setup\n\n");
  // Setup finds that the process behind the lock has ended, takes the lock over and installs.
  test::Run r = setup({"--silencieux", prod()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

// An update that cannot be put in place whole leaves the product folder
// exactly as it was: names, contents, modes.
struct StopCase {
  const char* what;
  std::vector<test::ZipEntry> maj;  // empty: no maj.cmp
  std::optional<std::vector<test::ZipEntry>> dll;
  std::string regdll;   // "": none
  std::string damaged;  // stored data of maj.cmp damaged in place
  // Given to test::run as a bound on file size; only the disk-full case sets it.
  std::optional<long> file_size_limit;
  std::string problem;  // the line after "Extraction des fichiers ..."
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class SilentStop : public Silent, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SilentStop, NothingChangesExitOneAndTheCause) {
  const StopCase& c = GetParam();
  // The fixture's maj.cmp is dropped first, so a case with no entries leaves the update without
  // one.
  std::filesystem::remove(upd() + "/maj.cmp");
  if (!c.maj.empty()) test::make_zip(upd() + "/maj.cmp", c.maj);
  if (!c.damaged.empty()) {
    ASSERT_TRUE(test::damage(upd() + "/maj.cmp", c.damaged));
  }
  if (c.dll) {
    // An empty dll list means a dll.cmp of plain bytes that is no zip at all.
    if (c.dll->empty())
      test::write_bytes(upd() + "/dll.cmp", "damaged");
    else
      test::make_zip(upd() + "/dll.cmp", *c.dll);
  }
  if (!c.regdll.empty()) test::write_bytes(upd() + "/regdll.lst", c.regdll);
  // x.orvel is present, yet standard output must stay empty: the reminder only follows a finished
  // install.
  test::write_bytes(upd() + "/x.orvel", "");
  // A library outside the product folder that leaves a mark where it runs.
  test::write_bytes(dir_.file("outside/evil.so"), test::read_bytes(REGPROBE_DIR "/libregprobe.so"));
  ::chmod((prod() + "/prog").c_str(), 0751);
  // Contents and modes are set away from the defaults, so the snapshot with modes also catches any
  // file replaced or rewritten with new permissions.
  test::write_bytes(prod() + "/doc/aide.txt", "vieille aide");
  ::chmod((prod() + "/doc/aide.txt").c_str(), 0604);
  const auto before = test::snapshot(prod(), true);

  test::Run r = setup({"--silencieux", prod()}, "", c.file_size_limit);

  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Extraction des fichiers ...\n" + c.problem + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::snapshot(prod(), true), before);
}

using test::ZipEntry;
const ZipEntry kNewProg{"prog", "new"};
std::string deep_path() {
  std::string deep;
  // Twenty names of 250 letters, a to t, each ending in a slash, plus x.txt: 20 × 251 + 5 = 5025
  // characters, every name short enough alone, the whole too long once under the product folder.
  for (int i = 0; i < 20; ++i) deep += std::string(250, static_cast<char>('a' + i)) + "/";
  return deep + "x.txt";
}

// "kestro/x then KESTRO" shows names clash without regard to case; in the dll.cmp case its entries
// land without folders, so x/lib meets the lib folder made by maj.cmp.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentStop,
    ::testing::Values(
        StopCase{"file where the product has a folder",
                 {kNewProg, {"doc", "x"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : doc : un dossier porte ce nom"},
        StopCase{"folder where the product has a file",
                 {{"doc/aide.txt", "x"}, {"prog/x", "x"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : prog/x : un fichier porte le nom d'un dossier du chemin"},
        StopCase{"kestro then kestro/x",
                 {kNewProg, {"kestro", "1"}, {"kestro/x", "2"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : kestro/x : un fichier porte le nom d'un dossier du chemin"},
        StopCase{"kestro/x then kestro",
                 {kNewProg, {"kestro/x", "1"}, {"KESTRO", "2"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : KESTRO : un dossier porte ce nom"},
        StopCase{"name too long",
                 {kNewProg, {std::string(256, 'n'), "x"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : " + std::string(256, 'n') + " : nom trop long"},
        StopCase{"path too long once in place",
                 {kNewProg, {"doc/aide.txt", "x"}, {deep_path(), "x"}},
                 {},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : " + deep_path() + " : nom trop long"},
        StopCase{"damaged entry in the middle",
                 {kNewProg, {"b.txt", "DAMAGED-CONTENT", ZipEntry::file, -1, true}, {"c.txt", "c"}},
                 {},
                 "",
                 "DAMAGED-CONTENT",
                 {},
                 "Echec de la mise à jour : b.txt : données endommagées (CRC)"},
        StopCase{"disk full while writing",
                 {kNewProg, {"big.bin", std::string(5000, 'b')}},
                 {},
                 "",
                 "",
                 1000,
                 "Echec de la mise à jour : big.bin : fichier trop grand"},
        StopCase{"no maj.cmp",
                 {},
                 std::vector<ZipEntry>{{"libun.so", "un"}},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : maj.cmp : fichier introuvable"},
        StopCase{"damaged dll.cmp",
                 {kNewProg},
                 std::vector<ZipEntry>{},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : dll.cmp : ce n'est pas une archive zip"},
        StopCase{"dll.cmp file where maj.cmp makes a folder",
                 {kNewProg, {"lib/", "", ZipEntry::folder}},
                 std::vector<ZipEntry>{{"x/lib", "1"}},
                 "",
                 "",
                 {},
                 "Echec de la mise à jour : x/lib : un dossier porte ce nom"},
        StopCase{"library outside the product folder",
                 {kNewProg},
                 std::vector<ZipEntry>{{"libun.so", "un"}},
                 "../outside/evil.so\r\n",
                 "",
                 {},
                 "Liste des bibliothèques refusée : regdll.lst (../outside/evil.so)"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

TEST_F(Silent, FailedRegistrationIsReportedWithExitOneTheFilesStay) {
  test::make_zip(upd() + "/dll.cmp", {{"libregprobe.so", test::read_bytes(REGPROBE_DIR "/libregprobe.so")},
                                      {"libabimee.so", "no library at all"}});
  // The broken library is listed first; the probe after it still registers, so one failure does
  // not stop the rest of the list.
  test::write_bytes(upd() + "/regdll.lst", "libabimee.so\r\nlibregprobe.so\r\n");
  test::Run r = setup({"--silencieux", prod()});
  // Exit 1 for the failed registration, yet the final message is still printed and the new files
  // stay in place.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Mise à jour terminée.\n");
  const std::string failed =
      "Extraction des fichiers ...\nEchec de l'enregistrement de libabimee.so : "
      "chargement impossible de " +
      prod() + "/libabimee.so : ";
  // Only the start is compared: the loader's reason after it is not fixed here.
  EXPECT_EQ(r.err.substr(0, failed.size()), failed) << r.err;
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
  EXPECT_EQ(test::read_bytes(prod() + "/regprobe.marker"), "registered");
}

// Without a runtime folder the lock lies in a folder of the user's own in the
// temporary folder: what someone else put there is never obeyed, and two
// runs of the same user still exclude each other.
TEST_F(Silent, WithoutRuntimeFolderOnlyTheUsersOwnLockCounts) {
  const std::string tmp = dir_.file("tmp");
  std::filesystem::create_directories(tmp);
  ::chmod(tmp.c_str(), 01777);
  // An empty runtime folder sends Setup to TMPDIR; USER matches the name in the planted lock
  // below.
  const std::vector<std::string> env{"XDG_RUNTIME_DIR=", "TMPDIR=" + tmp, "USER=pmsi"};
  // The user's own lock folder is named by effective uid, not by USER.
  const std::string own = tmp + "/pmsi-Setup-" + std::to_string(::geteuid());
  // Takes a lock at once and keeps it held until the returned pointer is destroyed.
  auto held = [](const std::string& path) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(path));
    EXPECT_TRUE(lock->tryLock(0)) << path;
    return lock;
  };
  {
    // Where the lock used to be: a fixed name anyone could take.
    auto planted = held(tmp + "/pmsi-Setup-pmsi.lock");
    // A folder of the user's name that others may write to.
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0777);
    // Both locks are held, yet Setup installs: the first is not at its name, the second sits in a
    // folder others can write to.
    auto in_open_folder = held(own + "/pmsi-Setup.lock");
    test::Run r = setup_in({"--silencieux", prod()}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
  }
  // Recreated with mode 0700, so a lock inside it counts again.
  std::filesystem::remove_all(own);
  std::filesystem::create_directories(own);
  ::chmod(own.c_str(), 0700);
  // Handing a file to another uid needs root, so this part runs only as root.
  if (::geteuid() == 0) {
    // A lock file of another user in the user's own folder.
    test::write_bytes(own + "/pmsi-Setup.lock", std::to_string(::getpid()) + "\nSetup\n\n");
    ASSERT_EQ(::chown((own + "/pmsi-Setup.lock").c_str(), 65534, 65534), 0);
    test::write_bytes(prod() + "/prog", "old");
    // A lock file owned by another uid is not obeyed, even though it names a live process, this
    // test's own.
    test::Run r = setup_in({"--silencieux", prod()}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
  }
  // A lock of the user's own in the private folder does block the run.
  auto running = held(own + "/pmsi-Setup.lock");
  test::write_bytes(prod() + "/prog", "old");
  test::Run r = setup_in({"--silencieux", prod()}, env);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Une instance de ce programme est déjà lancé !\n");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

}  // namespace
}  // namespace pmsi::updater
