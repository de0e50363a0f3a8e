// The whole installation as the person sees it: boxes, panel texts, the
// final message, the registrations started, and what lands on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support.h"
#include "updater/installer.h"

namespace pmsi::updater {
namespace {

using test::ZipEntry;

const char kOrvel[] =
    "box:ATTENTION : il vous reste encore la mise à jour des modules à effectuer dans ORVEL-MCO !";

class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest() {
    test::write_bytes(upd("setup.ini"),
                      "[RENOVIX]\r\ntitrefen=Mise \xE0 jour de Produit\r\nrepInst=" + prod() +
                          "\r\nnomExe=Prog.exe\r\nnomProd=Produit\r\nmsgFin=Mise \xE0 jour termin\xE9"
                          "e.\r\n");
    test::write_bytes(prod() + "/prog.exe", "old program");
    test::write_bytes(prod() + "/lisezmoi.txt", "old text");
  }

  std::string upd(const std::string& name = "") const { return dir_.file("upd/" + name); }
  std::string prod() const { return dir_.file("prod"); }

  Installer& installer() {
    if (!installer_) {
      installer_ = std::make_unique<Installer>(InstallerConfig{upd(), "/opt/tools"}, person_, starter_);
      EXPECT_TRUE(installer_->start(false));
    }
    return *installer_;
  }

  test::TempDir dir_;
  test::ScriptedPerson person_;
  test::RecordingStarter starter_;
  std::unique_ptr<Installer> installer_;
};

TEST_F(InstallerTest, InstallsRegistersRemindsThenShowsTheFinalMessage) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "new program"}, {"aide/guide.txt", "guide"}});
  test::make_zip(upd("DLL.CMP"), {{"lib/libun.so", "un"}, {"libdeux.so", "deux"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\n\r\nlibdeux.so\r\n");
  test::write_bytes(upd("modules.ORVEL"), "");

  EXPECT_EQ(installer().settings().titrefen, "Mise à jour de Produit");
  EXPECT_EQ(installer().proposed_folder(), prod());
  ASSERT_TRUE(installer().accept_folder(prod()));
  EXPECT_EQ(installer().install(prod()), Outcome::installed);

  EXPECT_EQ(person_.log, (std::vector<std::string>{"busy:1", "panel:Extraction des fichiers ...", "busy:0",
                                                   kOrvel, "finish:Mise à jour terminée."}));
  EXPECT_EQ(test::snapshot(prod()), (std::map<std::string, std::string>{{"aide", "<dir>"},
                                                                        {"aide/guide.txt", "guide"},
                                                                        {"libdeux.so", "deux"},
                                                                        {"libun.so", "un"},
                                                                        {"lisezmoi.txt", "old text"},
                                                                        {"prog.exe", "new program"}}));
  const std::string folder = prod() + "/";
  // The empty line names no library: nothing is started for it.
  EXPECT_EQ(starter_.started,
            (std::vector<Command>{{"/opt/tools/rundll", {folder + "libun.so,DLLRegisterServer"}, folder},
                                  {"/opt/tools/rundll", {folder + "libdeux.so,DLLRegisterServer"}, folder}}));
}

// A fault of the program itself while installing ends the installation as a
// failure said in the window, not the program without a word.
TEST_F(InstallerTest, AnInternalErrorEndsTheInstallationAsAProblem) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "new program"}});
  test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\n");
  starter_.throws = true;
  ASSERT_TRUE(installer().accept_folder(prod()));
  EXPECT_EQ(installer().install(prod()), Outcome::failed);
  EXPECT_EQ(person_.log, (std::vector<std::string>{"busy:1", "panel:Extraction des fichiers ...", "busy:0",
                                                   "problem:Erreur interne : panne simulée", "finish:"}));
}

TEST_F(InstallerTest, WithoutDllArchiveTheListIsIgnoredAndWithoutOrvelNoReminder) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "new program"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\n");
  test::write_bytes(upd("orvel.txt"), "not a reminder file");
  EXPECT_EQ(installer().install(prod()), Outcome::installed);
  EXPECT_TRUE(starter_.started.empty());
  EXPECT_EQ(person_.log.back(), "finish:Mise à jour terminée.");
  EXPECT_EQ(std::count(person_.log.begin(), person_.log.end(), kOrvel), 0);
}

struct FolderCase {
  const char* what;
  std::string ini;  // empty: no setup.ini
  std::string product_file;
  bool product_file_is_folder;
  bool accepted;
  std::string box;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }

class FolderChoice : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderChoice, ProductFolderHoldsTheProgramFile) {
  test::TempDir dir;
  const FolderCase& c = GetParam();
  if (!c.ini.empty()) test::write_bytes(dir.file("upd/setup.ini"), c.ini);
  std::filesystem::create_directories(dir.file("upd"));
  if (c.product_file_is_folder)
    std::filesystem::create_directories(dir.file("prod/" + c.product_file));
  else
    test::write_bytes(dir.file("prod/" + c.product_file), "program");
  test::ScriptedPerson person;
  test::RecordingStarter starter;
  Installer installer({dir.file("upd"), dir.str()}, person, starter);
  ASSERT_TRUE(installer.start(false));

  EXPECT_EQ(installer.accept_folder(dir.file("prod")), c.accepted) << c.what;
  EXPECT_EQ(person.log, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  // Every OK on a refused folder asks again.
  if (!c.accepted) {
    EXPECT_FALSE(installer.accept_folder(dir.file("prod")));
    EXPECT_EQ(person.log.size(), 2u);
  }
}

const char kWrongNamed[] = "box:Le répertoire indiqué ne correspond pas au répertoire de Produit !";
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderChoice,
    ::testing::Values(
        FolderCase{"program there", "[RENOVIX]\r\nnomExe=prog.exe\r\n", "prog.exe", false, true, ""},
        FolderCase{"program name in another case", "[RENOVIX]\r\nnomExe=PROG.EXE\r\n", "Prog.exe", false,
                   true, ""},
        FolderCase{"no setup.ini", "", "prog.exe", false, false,
                   "box:Le répertoire indiqué ne correspond pas au répertoire de  !"},
        FolderCase{"empty nomExe", "[RENOVIX]\r\nnomProd=Produit\r\n", "prog.exe", false, false, kWrongNamed},
        FolderCase{"a folder of that name", "[RENOVIX]\r\nnomExe=prog.exe\r\nnomProd=Produit\r\n", "prog.exe",
                   true, false, kWrongNamed},
        FolderCase{"another program", "[RENOVIX]\r\nnomExe=prog.exe\r\nnomProd=Produit\r\n", "autre.exe",
                   false, false, kWrongNamed}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

TEST_F(InstallerTest, RepInstWithoutTheProgramIsNotProposed) {
  std::filesystem::remove(prod() + "/prog.exe");
  EXPECT_EQ(installer().proposed_folder(), std::nullopt);
}

TEST_F(InstallerTest, HostileUpdateWritesNothingAndRegistersNothing) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "hostile program"}, {"../evil.txt", "x"}});
  test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\n");
  test::write_bytes(upd("x.orvel"), "");
  const auto before = test::snapshot(dir_.str());

  EXPECT_EQ(installer().install(prod()), Outcome::refused);

  EXPECT_EQ(test::snapshot(dir_.str()), before);
  EXPECT_TRUE(starter_.started.empty());
  // No reminder and no final message: nothing was installed.
  EXPECT_EQ(person_.log,
            (std::vector<std::string>{"busy:1", "panel:Extraction des fichiers ...",
                                      "problem:Archive de mise à jour refusée : maj.cmp (../evil.txt)",
                                      "busy:0", "finish:"}));
}

TEST_F(InstallerTest, HostileLibraryArchiveRegistersNothing) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "new program"}});
  test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}, {"x/LIBUN.SO", "deux"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\n");
  EXPECT_EQ(installer().install(prod()), Outcome::refused);
  EXPECT_TRUE(starter_.started.empty());
  EXPECT_FALSE(test::exists(prod() + "/libun.so"));
  EXPECT_EQ(person_.log[2], "problem:Archive de mise à jour refusée : dll.cmp (x/LIBUN.SO)");
}

// Whatever stops the update leaves everything as it was: nothing installed,
// nothing registered, no reminder, no final message.
struct StopCase {
  const char* what;
  std::vector<ZipEntry> maj;  // empty: no maj.cmp
  std::string dll;            // "zip": a good dll.cmp with libun.so; "": none; else its bytes
  std::string regdll;         // "": none
  Outcome outcome;
  std::string problem;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class Stop : public InstallerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stop, NothingChangesAndTheProblemSaysWhy) {
  const StopCase& c = GetParam();
  if (!c.maj.empty()) test::make_zip(upd("maj.cmp"), c.maj);
  if (c.dll == "zip")
    test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}});
  else if (!c.dll.empty())
    test::write_bytes(upd("dll.cmp"), c.dll);
  if (!c.regdll.empty()) test::write_bytes(upd("regdll.lst"), c.regdll);
  test::write_bytes(upd("x.orvel"), "");
  std::filesystem::create_directories(dir_.file("outside"));
  test::write_bytes(dir_.file("outside/evil.so"), "evil");
  const auto before = test::snapshot(dir_.str(), true);

  EXPECT_EQ(installer().install(prod()), c.outcome);

  EXPECT_EQ(test::snapshot(dir_.str(), true), before);
  EXPECT_TRUE(starter_.started.empty());
  EXPECT_EQ(person_.log, (std::vector<std::string>{"busy:1", "panel:Extraction des fichiers ...",
                                                   "problem:" + c.problem, "busy:0", "finish:"}));
}

const std::vector<ZipEntry> kMaj{{"prog.exe", "new program"}, {"aide/guide.txt", "guide"}};
INSTANTIATE_TEST_SUITE_P(
    Cases, Stop,
    ::testing::Values(
        StopCase{"no maj.cmp",
                 {},
                 "zip",
                 "libun.so\r\n",
                 Outcome::failed,
                 "Echec de la mise à jour : maj.cmp : fichier introuvable"},
        StopCase{"damaged dll.cmp", kMaj, "damaged", "libun.so\r\n", Outcome::failed,
                 "Echec de la mise à jour : dll.cmp : ce n'est pas une archive zip"},
        StopCase{"a file of maj.cmp where the product has a folder",
                 {{"prog.exe", "new"}, {"lisezmoi.txt/x", "x"}},
                 "",
                 "",
                 Outcome::failed,
                 "Echec de la mise à jour : lisezmoi.txt/x : un fichier porte le nom d'un dossier du chemin"},
        StopCase{"list line outside the folder", kMaj, "zip", "libun.so\r\n../outside/evil.so\r\n",
                 Outcome::refused, "Liste des bibliothèques refusée : regdll.lst (../outside/evil.so)"},
        StopCase{"list line in a subfolder", kMaj, "zip", "aide/libun.so\r\n", Outcome::refused,
                 "Liste des bibliothèques refusée : regdll.lst (aide/libun.so)"},
        StopCase{"list line with a Windows separator", kMaj, "zip", "..\\outside\\evil.so\r\n",
                 Outcome::refused, "Liste des bibliothèques refusée : regdll.lst (..\\outside\\evil.so)"},
        StopCase{"list line with a drive", kMaj, "zip", "C:libun.so\r\n", Outcome::refused,
                 "Liste des bibliothèques refusée : regdll.lst (C:libun.so)"},
        StopCase{"list line of the parent", kMaj, "zip", "..\r\n", Outcome::refused,
                 "Liste des bibliothèques refusée : regdll.lst (..)"},
        StopCase{"list line naming a folder", kMaj, "zip", "aide\r\n", Outcome::refused,
                 "Liste des bibliothèques refusée : regdll.lst (aide)"},
        StopCase{"list line naming no library", kMaj, "zip", "absente.so\r\n", Outcome::refused,
                 "Liste des bibliothèques refusée : regdll.lst (absente.so)"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

// A library of the product folder may be named, in any case, without being
// in dll.cmp.
TEST_F(InstallerTest, ListNamesLibrariesOfTheFolderInAnyCase) {
  test::make_zip(upd("maj.cmp"), {{"libtrois.so", "trois"}});
  test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}});
  test::write_bytes(prod() + "/libdeux.so", "deux");
  test::write_bytes(upd("regdll.lst"), "LIBUN.SO\nlibdeux.so\r\nLibTrois.so");
  EXPECT_EQ(installer().install(prod()), Outcome::installed);
  ASSERT_EQ(starter_.started.size(), 3u);
  EXPECT_EQ(starter_.started[2].args[0], prod() + "/LibTrois.so,DLLRegisterServer");
}

// A registration that fails is reported; the files stay, with the final
// message, and the outcome tells.
TEST_F(InstallerTest, FailedRegistrationIsReportedAndTheFilesStay) {
  test::make_zip(upd("maj.cmp"), {{"prog.exe", "new program"}});
  test::make_zip(upd("dll.cmp"), {{"libun.so", "un"}, {"libdeux.so", "deux"}});
  test::write_bytes(upd("regdll.lst"), "libun.so\r\nlibdeux.so\r\n");
  starter_.fail = true;
  EXPECT_EQ(installer().install(prod()), Outcome::unregistered);
  EXPECT_EQ(person_.log,
            (std::vector<std::string>{"busy:1", "panel:Extraction des fichiers ...",
                                      "problem:Echec de l'enregistrement de libun.so : fichier introuvable",
                                      "problem:Echec de l'enregistrement de libdeux.so : fichier introuvable",
                                      "busy:0", "finish:Mise à jour terminée."}));
  EXPECT_EQ(starter_.started.size(), 2u);
  EXPECT_EQ(test::read_bytes(prod() + "/prog.exe"), "new program");
  EXPECT_EQ(test::read_bytes(prod() + "/libdeux.so"), "deux");
}

TEST(Installer, AnotherInstanceIsRefused) {
  test::ScriptedPerson person;
  test::RecordingStarter starter;
  Installer installer({"/nonexistent", "/nonexistent"}, person, starter);
  EXPECT_FALSE(installer.start(true));
  EXPECT_EQ(person.log, std::vector<std::string>{"box:Une instance de ce programme est déjà lancé !"});
}

TEST(Installer, QuitAsksAndDriveProblemNamesTheDrive) {
  test::ScriptedPerson person;
  test::RecordingStarter starter;
  Installer installer({"/nonexistent", "/nonexistent"}, person, starter);
  person.answers = {Answer::no, Answer::yes};
  EXPECT_FALSE(installer.confirm_quit());
  EXPECT_TRUE(installer.confirm_quit());
  installer.drive_problem("/media/cle");
  EXPECT_EQ(person.log, (std::vector<std::string>{"box:Voulez-vous vraiment quitter le progamme ?",
                                                  "box:Voulez-vous vraiment quitter le progamme ?",
                                                  "box:Problème sur le lecteur /media/cle"}));
}

}  // namespace
}  // namespace pmsi::updater
