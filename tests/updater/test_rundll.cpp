// rundll as Setup starts it, and the whole registration round trip: dll.cmp
// extracted, the list read, rundll started for real, the library's
// DllRegisterServer run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support.h"
#include "updater/installer.h"
#include "updater/platform.h"

namespace pmsi::updater {
namespace {

// The probe library built beside the tests; when its registration entry runs, it leaves
// regprobe.marker in the working folder it was started in.
const std::string kProbe = std::string(REGPROBE_DIR) + "/libregprobe.so";

struct RundllCase {
  const char* what;
  std::string word;  // "DIR/" is put before it
  int code;
  std::string message;  // part of standard error
};
// Lets gtest print a case by its description rather than by the bytes of its fields.
void PrintTo(const RundllCase& c, std::ostream* os) { *os << c.what; }

class Rundll : public ::testing::TestWithParam<RundllCase> {};

TEST_P(Rundll, RunsTheEntryOrSaysWhyNot) {
  test::TempDir dir;
  // Copied under a mixed-case name, so the first case, spelled all in lower case, only passes if
  // the library's file name is matched without regard to case.
  test::write_bytes(dir.file("LibRegProbe.so"), test::read_bytes(kProbe));
  // rundll gets a single word, DIR/library,entry, and runs with DIR as its working folder, which
  // is where the marker lands.
  test::Run r = test::run({RUNDLL_EXE, dir.str() + "/" + GetParam().word}, dir.str());
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  // An empty expected message is found at position 0 of any output, so the success case is judged
  // on its code and marker alone.
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // The marker must appear exactly when rundll exits 0, so a failing or missing entry must not
  // have run the registration.
  EXPECT_EQ(test::exists(dir.file("regprobe.marker")), GetParam().code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rundll,
    ::testing::Values(
        RundllCase{"entry matched without regard to case, file name too", "libregprobe.so,DLLRegisterServer",
                   0, ""},
        RundllCase{"empty line of the list", ",DLLRegisterServer", 1, "rundll : chargement impossible"},
        RundllCase{"no such library", "absente.so,DLLRegisterServer", 1, "absente.so : fichier introuvable"},
        RundllCase{"no such entry", "LibRegProbe.so,DllUnregisterServer", 1,
                   "point d'entrée DllUnregisterServer introuvable"},
        RundllCase{"failing entry", "LibRegProbe.so,FailingEntry", 1, "a échoué (code 0x80004005)"},
        RundllCase{"no entry at all", "LibRegProbe.so", 1, "virgule absente"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

TEST(Registration, RealRundllRunsTheLibraryOfTheUpdateAndIsWaitedFor) {
  test::TempDir dir;
  const std::string upd = dir.file("upd"), prod = dir.file("prod");
  test::write_bytes(upd + "/setup.ini", "[RENOVIX]\r\nnomExe=prog\r\nmsgFin=Fini\r\n");
  test::make_zip(upd + "/maj.cmp", {{"prog", "program"}});
  // The probe sits under lib/ in dll.cmp, yet the list names it bare, so it must end up at the top
  // of the product folder; libabimee.so holds text, not a library, so its registration fails and
  // install reports unregistered while the probe's registration still runs.
  test::make_zip(upd + "/dll.cmp",
                 {{"lib/libregprobe.so", test::read_bytes(kProbe)}, {"libabimee.so", "no library at all"}});
  test::write_bytes(upd + "/regdll.lst", "libregprobe.so\r\nlibabimee.so\r\n");
  test::write_bytes(prod + "/prog", "old");
  test::ScriptedPerson person;
  SystemStarter starter;
  // The second folder given to Installer is the folder that holds the built rundll.
  const std::string tools = std::filesystem::path(RUNDLL_EXE).parent_path().string();
  Installer installer({upd, tools}, person, starter);
  ASSERT_TRUE(installer.start(false));
  ASSERT_TRUE(installer.accept_folder(prod));

  EXPECT_EQ(installer.install(prod), Outcome::unregistered);

  // Done by the time install returns; its working folder is the product folder.
  EXPECT_EQ(test::read_bytes(prod + "/regprobe.marker"), "registered");
  // Five messages reach the person; only the failure at index 2 and the closing message at index 4
  // are pinned here.
  ASSERT_EQ(person.log.size(), 5u);
  // The loader's English reason is not passed on.
  EXPECT_EQ(person.log[2], "problem:Echec de l'enregistrement de libabimee.so : chargement impossible de " +
                               prod + "/libabimee.so : bibliothèque inutilisable");
  EXPECT_EQ(person.log[4], "finish:Fini");
}

// The real starter waits for the program, within its limit, and gives the
// program's own words when it fails.
struct StarterCase {
  const char* what;
  Command command;
  int limit_ms;
  std::string error;  // "" when it succeeds
};
void PrintTo(const StarterCase& c, std::ostream* os) { *os << c.what; }

class Starting : public ::testing::TestWithParam<StarterCase> {};

TEST_P(Starting, WaitsAndSaysWhy) {
  // The limit, in milliseconds, bounds how long start waits for the program to end.
  SystemStarter starter{std::chrono::milliseconds(GetParam().limit_ms)};
  Status done = starter.start(GetParam().command);
  EXPECT_EQ(done.error(), GetParam().error);
  EXPECT_EQ(done.ok(), GetParam().error.empty());
}

// A failure's text is the program's own standard-error words with its "name : " prefix and
// trailing blank lines dropped, else its exit code or signal; a program that closes its standard
// error but keeps running is still timed out, so the wait follows the process and not its output.
INSTANTIATE_TEST_SUITE_P(
    Cases, Starting,
    ::testing::Values(
        StarterCase{"success", {"/bin/sh", {"-c", "exit 0"}, "/"}, 60000, ""},
        StarterCase{"its message without its name",
                    {"/bin/sh", {"-c", "echo 'sh : refus\n' >&2; exit 1"}, "/"},
                    60000,
                    "refus"},
        StarterCase{"no message", {"/bin/sh", {"-c", "exit 3"}, "/"}, 60000, "code de sortie 3"},
        StarterCase{"killed", {"/bin/sh", {"-c", "kill -9 $$"}, "/"}, 60000, "arrêt par le signal 9"},
        StarterCase{"never ends", {"/bin/sh", {"-c", "exec sleep 600"}, "/"}, 300, "pas de fin après 300 ms"},
        StarterCase{"ends its message but not itself",
                    {"/bin/sh", {"-c", "exec 2>&-; exec sleep 600"}, "/"},
                    300,
                    "pas de fin après 300 ms"},
        StarterCase{"no such program", {"/pmsi-absent/rundll", {}, "/"}, 60000, "fichier introuvable"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

}  // namespace
}  // namespace pmsi::updater
