// Setup --silencieux as administrators run it over SSH: no display, the
// update set beside the program, texts on the terminal, an exit code.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QLockFile>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support.h"

namespace pmsi::updater {
namespace {

const char kReminder[] =
    "ATTENTION : il vous reste encore la mise à jour des modules à effectuer dans ORVEL-MCO !\n";

class Silent : public ::testing::Test {
 protected:
  Silent() {
    std::filesystem::create_directories(upd());
    std::filesystem::create_symlink(SETUP_EXE, upd() + "/Setup");
    std::filesystem::create_symlink(RUNDLL_EXE, upd() + "/rundll");
    std::filesystem::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
    test::write_bytes(upd() + "/setup.ini",
                      "[RENOVIX]\r\nnomExe=prog\r\nnomProd=Produit\r\nmsgFin=Mise \xE0 jour termin\xE9"
                      "e.\r\n");
    test::make_zip(upd() + "/maj.cmp", {{"prog", "new"}, {"doc/aide.txt", "aide"}});
    test::write_bytes(prod() + "/prog", "old");
  }

  std::string upd() const { return dir_.file("upd"); }
  std::string prod() const { return dir_.file("prod"); }
  std::string runtime() const { return dir_.file("runtime"); }

  test::Run setup(const std::vector<std::string>& words, const std::string& cwd = "") {
    std::vector<std::string> argv{upd() + "/Setup"};
    argv.insert(argv.end(), words.begin(), words.end());
    // No display at all, as over SSH.
    return test::run(argv, cwd,
                     {"XDG_RUNTIME_DIR=" + runtime(), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"});
  }

  test::TempDir dir_;
};

TEST_F(Silent, InstallsWithTheReminderAndFinalMessageOnStandardOutput) {
  test::write_bytes(upd() + "/x.orvel", "");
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
  test::Run r = test::run({"./Setup", "--silencieux", prod()}, upd(), {"XDG_RUNTIME_DIR=" + runtime()});
  EXPECT_EQ(r.code, 0) << r.err;
  // rundll is not waited for: give it a generous while to leave its mark.
  for (int i = 0; i < 3000 && !test::exists(prod() + "/regprobe.marker"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_bytes(prod() + "/regprobe.marker"), "registered");
}

TEST_F(Silent, RelativeFolderAndEmptyFinalMessage) {
  test::write_bytes(upd() + "/setup.ini", "[RENOVIX]\r\nnomExe=prog\r\n");
  test::Run r = setup({"--silencieux", "prod"}, dir_.str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

struct RefusalCase {
  const char* what;
  std::vector<std::string> words;  // "PROD" stands for the product folder
  int code;
  std::string err;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class SilentRefusal : public Silent, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SilentRefusal, ExitCodeAndMessageNothingInstalled) {
  std::vector<std::string> words;
  for (const std::string& w : GetParam().words) words.push_back(w == "PROD" ? prod() : w);
  test::Run r = setup(words);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentRefusal,
    ::testing::Values(
        RefusalCase{"no folder", {"--silencieux"}, 2, "Usage : Setup --silencieux DOSSIER\n"},
        RefusalCase{"empty folder word", {"--silencieux", ""}, 2, "Usage : Setup --silencieux DOSSIER\n"},
        RefusalCase{
            "two folders", {"--silencieux", "PROD", "autre"}, 2, "Usage : Setup --silencieux DOSSIER\n"},
        RefusalCase{"missing folder",
                    {"--silencieux", "/pmsi-absent-folder"},
                    1,
                    "Le répertoire indiqué ne correspond pas au répertoire de Produit !\n"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

TEST_F(Silent, HostileArchiveIsRefusedWithExitOne) {
  test::make_zip(upd() + "/maj.cmp", {{"prog", "hostile"}, {"/etc/pmsi-evil", "x"}});
  test::write_bytes(upd() + "/x.orvel", "");
  test::Run r = setup({"--silencieux", prod()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Mise à jour terminée.\n");
  EXPECT_EQ(r.err,
            "Extraction des fichiers ...\nArchive de mise à jour refusée : maj.cmp (/etc/pmsi-evil)\n");
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "old");
}

TEST_F(Silent, AnotherInstanceRefusesButADeadOnesLockIsTakenOver) {
  const QString lock_name = QString::fromStdString(runtime() + "/pmsi-Setup.lock");
  {
    QLockFile held(lock_name);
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
  test::write_bytes(runtime() + "/pmsi-Setup.lock", pid + "Setup\n\n");
  test::Run r = setup({"--silencieux", prod()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::read_bytes(prod() + "/prog"), "new");
}

}  // namespace
}  // namespace pmsi::updater
