// rundll as Setup starts it, and the whole registration round trip: dll.cmp
// extracted, the list read, rundll started for real, the library's
// DllRegisterServer run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "support.h"
#include "updater/installer.h"
#include "updater/platform.h"

namespace pmsi::updater {
namespace {

const std::string kProbe = std::string(REGPROBE_DIR) + "/libregprobe.so";

struct RundllCase {
  const char* what;
  std::string word;  // "DIR/" is put before it
  int code;
  std::string message;  // part of standard error
};
void PrintTo(const RundllCase& c, std::ostream* os) { *os << c.what; }

class Rundll : public ::testing::TestWithParam<RundllCase> {};

TEST_P(Rundll, RunsTheEntryOrSaysWhyNot) {
  test::TempDir dir;
  test::write_bytes(dir.file("LibRegProbe.so"), test::read_bytes(kProbe));
  test::Run r = test::run({RUNDLL_EXE, dir.str() + "/" + GetParam().word}, dir.str());
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(test::exists(dir.file("regprobe.marker")), GetParam().code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rundll,
    ::testing::Values(
        RundllCase{"entry matched without regard to case, file name too", "libregprobe.so,DLLRegisterServer",
                   0, ""},
        RundllCase{"empty line of the list", ",DLLRegisterServer", 1, "rundll : chargement impossible"},
        RundllCase{"no such library", "absente.so,DLLRegisterServer", 1, "chargement impossible"},
        RundllCase{"no such entry", "LibRegProbe.so,DllUnregisterServer", 1,
                   "point d'entrée DllUnregisterServer introuvable"},
        RundllCase{"failing entry", "LibRegProbe.so,FailingEntry", 1, "a échoué (code 0x80004005)"},
        RundllCase{"no entry at all", "LibRegProbe.so", 1, "virgule absente"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

TEST(Registration, RealRundllRunsTheLibraryOfTheUpdate) {
  test::TempDir dir;
  const std::string upd = dir.file("upd"), prod = dir.file("prod");
  test::write_bytes(upd + "/setup.ini", "[RENOVIX]\r\nnomExe=prog\r\nmsgFin=Fini\r\n");
  test::make_zip(upd + "/maj.cmp", {{"prog", "program"}});
  test::make_zip(upd + "/dll.cmp", {{"lib/libregprobe.so", test::read_bytes(kProbe)}});
  test::write_bytes(upd + "/regdll.lst", "libregprobe.so\r\n");
  test::write_bytes(prod + "/prog", "old");
  test::ScriptedPerson person;
  SystemStarter starter;
  const std::string tools = std::filesystem::path(RUNDLL_EXE).parent_path().string();
  Installer installer({upd, tools}, person, starter);
  ASSERT_TRUE(installer.start(false));
  ASSERT_TRUE(installer.accept_folder(prod));

  EXPECT_EQ(installer.install(prod), Outcome::installed);

  ASSERT_EQ(starter.started().size(), 1u);
  int status = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(starter.started()[0]), &status, 0), starter.started()[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Its working folder is the product folder.
  EXPECT_EQ(test::read_bytes(prod + "/regprobe.marker"), "registered");
}

}  // namespace
}  // namespace pmsi::updater
