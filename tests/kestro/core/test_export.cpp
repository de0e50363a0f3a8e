// The export through a scripted interface: its refusals, the trailer check,
// pub.key, the prompts and what each path leaves in the working directory
// and in the destination. The first archive, encryption and archive sent are
// the real ones; pub.key comes from the authority's tool.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <deque>
#include <set>

#include "common/paths.h"
#include "export_fixture.h"
#include "formats/export_package.h"
#include "kestro/export.h"
#include "kestro/export_steps.h"

namespace kestro::test {
namespace {

const char* kFirstDisk =
    "Mettez une disquette (au format 3''1/4) libellée 'disquette N°1' dans le lecteur. Appuyez "
    "sur OK pour commencer.";
const char* kReplace = "Un fichier arhssr.ZIP existe déjà sur la disquette. Voulez-vous le remplacer ? ";
const char* kDone = "Exportation réalisée avec succès.";
const char* kModified =
    "Fichier Anonyme modifié après sa génération ou ne correspondant pas au fichier de RHA "
    "choisi.";

// A program directory with pub.key, the result files of a chained run of
// base name "run" (small, made by hand: the trailer holds the .ano's check
// value) and an empty destination.
class ExportTest : public ::testing::Test {
 protected:
  ProgramDir prog;
  ScriptedUi ui;
  Frontend f{prog.str(), ui};
  fs::path dest = prog.data() / "envoi";
  fs::path rha = prog.wks() / "run.rha";

  void SetUp() override {
    write_run(prog);
    fs::create_directories(dest);
  }

  // The export window with run.rha chosen through the dialog.
  Export chosen() {
    Export ex(f);
    ui.files.push_back(rha.string());
    ex.choose_rha();
    ex.state().destination = dest.string();
    return ex;
  }

  bool temporaries_gone() {
    return !fs::exists(prog.wks() / "arhssr.zip") && !fs::exists(prog.wks() / "arhssr.zip.crypt");
  }
};

TEST_F(ExportTest, ExportsTheFourFilesAndKeepsOnlyTheKeyFile) {
  Export ex = chosen();
  ui.answers = {pmsi::Answer::ok};
  EXPECT_EQ(ex.run(), ExportEnd::done);
  EXPECT_EQ(ui.messages(), (std::vector<std::string>{kFirstDisk, kDone}));
  EXPECT_EQ(names_in(dest), std::vector<std::string>{"arhssr.zip"});
  EXPECT_TRUE(temporaries_gone());
  EXPECT_EQ(ex.state().key_file, (prog.wks() / "aleat.sym.cle.crypt").string());
  // One line: the length of the base64 text in 8 digits, the text, CR LF.
  std::string key = read_bytes(prog.wks() / "aleat.sym.cle.crypt");
  ASSERT_GT(key.size(), 10u);
  EXPECT_EQ(key.substr(key.size() - 2), "\r\n");
  std::string text = formats::read_length_prefix(key.substr(0, key.size() - 2));
  EXPECT_EQ(formats::with_length_prefix(text) + "\r\n", key);
  EXPECT_EQ(text.size(), 344u);  // 2048-bit RSA in base64
  EXPECT_FALSE(fs::exists(prog.wks() / "aleat.sym.cle.crypt.tmp"));

  // The authority gets the four files back.
  fs::path out = prog.data() / "ouvert";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"ouvrir", "--prive", keys().priv.string(), "--archive", dest.string(), "--sortie",
                      out.string()}),
            0);
  for (const char* n : {"run.rha", "run.sha", "run.ano", "run.ctrls"})
    EXPECT_EQ(read_bytes(out / n), read_bytes(prog.wks() / n)) << n;
}

struct Refusal {
  const char* name;
  std::string rha_file;  // "" = as typed; "<dialog-cancel>" = a cancelled dialog
  std::vector<std::string> messages;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ExportRefusals : public ExportTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ExportRefusals, RefuseWithFocusAndWriteNothing) {
  Export ex(f);
  ex.state().destination = dest.string();
  const Refusal& r = GetParam();
  if (r.rha_file == "<dialog-cancel>") {
    ex.choose_rha();  // the script has no file: cancelled
    EXPECT_EQ(ex.state().rha_file, "*.rha");
  } else if (r.rha_file == "<no-chaining>") {
    // Chosen through the dialog, its chaining files gone.
    for (const char* n : {"run.ano", "run.sha", "run.ctrls"}) fs::remove(prog.wks() / n);
    ui.files.push_back(rha.string());
    ex.choose_rha();
  } else {
    ex.state().rha_file = r.rha_file == "<missing>" ? (prog.data() / "absent.rha").string() : r.rha_file;
  }
  EXPECT_EQ(ex.run(), ExportEnd::refused);
  EXPECT_EQ(ui.messages(), r.messages);
  ASSERT_FALSE(ui.of_kind("focus").empty());
  EXPECT_EQ(ui.of_kind("focus").back().text, "rha");
  EXPECT_TRUE(names_in(dest).empty());
  EXPECT_TRUE(temporaries_gone());
}

const char* kMissingChaining = "Ce fichier ne peut pas être exporté : Absence de fichier de chaînage associé";

INSTANTIATE_TEST_SUITE_P(
    Export, ExportRefusals,
    ::testing::Values(Refusal{"Empty", "", {"Fichier de RHA non renseigné"}},
                      Refusal{"CancelledDialog", "<dialog-cancel>", {"Nom de Fichier incorrect"}},
                      Refusal{"LeadingDot", ".run.rha", {"Nom de Fichier incorrect"}},
                      Refusal{"Missing", "<missing>", {"Fichier introuvable ", "Fichier non trouvé"}},
                      // A path typed by hand with no file ever chosen: W/.ano, .sha, .ctrls.
                      Refusal{"NoChainingFiles",
                              "<no-chaining>",
                              {"Fichier introuvable ", "Fichier introuvable ", "Fichier introuvable ",
                               kMissingChaining}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExportTest, TypedPathUsesTheChainingFilesOfNoChosenFile) {
  Export ex(f);
  ex.state().rha_file = rha.string();  // typed: rha_base stays empty
  EXPECT_EQ(ex.run(), ExportEnd::refused);
  EXPECT_EQ(ui.messages(), (std::vector<std::string>{"Fichier introuvable ", "Fichier introuvable ",
                                                     "Fichier introuvable ", kMissingChaining}));
}

TEST_F(ExportTest, TrailerThatDoesNotMatchTheAnonymousFile) {
  for (std::string content : {std::string("RHA\r\nXXXXABCD"), std::string("1234567")}) {
    ui.log.clear();
    write_bytes(rha, content);
    Export ex = chosen();
    EXPECT_EQ(ex.run(), ExportEnd::refused) << content;
    EXPECT_EQ(ui.messages(), std::vector<std::string>{kModified}) << content;
    EXPECT_EQ(ui.of_kind("message")[0].title, "VERDAN V2");
    EXPECT_TRUE(temporaries_gone());
  }
}

TEST_F(ExportTest, FailedFirstArchiveLeavesNoArchive) {
  // An RHA file named like the run's .sha: two entries of one name.
  fs::path other = prog.data() / "run.sha";
  fs::copy_file(rha, other);
  Export ex(f);
  ui.files.push_back(other.string());
  ex.choose_rha();
  ex.state().destination = dest.string();
  EXPECT_EQ(ex.run(), ExportEnd::failed);
  EXPECT_EQ(ui.messages(), std::vector<std::string>{"Noms répétés après suppression du chemin."});
  EXPECT_TRUE(temporaries_gone());
  EXPECT_TRUE(names_in(dest).empty());
}

TEST_F(ExportTest, UnreadableAnonymousFile) {
  EXPECT_EQ(check_seal(ui, (prog.wks() / "none.ano").string(), rha.string()), 1);
  EXPECT_EQ(ui.messages(), std::vector<std::string>{"Accès au fichier " + (prog.wks() / "none.ano").string() +
                                                    " impossible"});
}

struct KeyCase {
  const char* name;
  std::function<std::string(const std::string& good)> make;  // "<none>": no pub.key
  std::string message;
  bool before_packing;  // found before anything is packed
};

std::string with_check(const std::string& body) { return body + seal_of(body); }

void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.name; }

class ExportKeyFile : public ExportTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ExportKeyFile, StopsAndCleansUp) {
  std::string good = read_bytes(prog.path() / "pub.key");
  std::string content = GetParam().make(good);
  if (content == "<none>")
    fs::remove(prog.path() / "pub.key");
  else
    write_bytes(prog.path() / "pub.key", content);
  Export ex = chosen();
  EXPECT_EQ(ex.run(), ExportEnd::failed);
  auto texts = ui.messages();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(GetParam().message, 0), 0u) << texts[0];
  EXPECT_EQ(ui.of_kind("message")[0].title, "Verdan V2 : Information");
  EXPECT_EQ(ui.of_kind("busy").empty(), GetParam().before_packing);
  EXPECT_TRUE(temporaries_gone());
  EXPECT_TRUE(names_in(dest).empty());
  EXPECT_FALSE(fs::exists(prog.wks() / "aleat.sym.cle.crypt"));
}

const char* kKeyModified = "Erreur Grave : Fichier contenant la clef de chiffrement modifié";

INSTANTIATE_TEST_SUITE_P(
    Export, ExportKeyFile,
    ::testing::Values(
        KeyCase{"Missing", [](const std::string&) { return std::string("<none>"); },
                "Erreur Grave : Fichier contenant la clef de chiffrement non trouvé", true},
        KeyCase{"FourBytes", [](const std::string& g) { return g.substr(g.size() - 4); }, kKeyModified, true},
        KeyCase{"OneByteChanged",
                [](const std::string& g) {
                  std::string b = g;
                  b[40] ^= 1;
                  return b;
                },
                kKeyModified, true},
        // Its check value is right, but the count would not fit the call.
        KeyCase{"TooLong",
                [](const std::string& g) {
                  std::string body = g.substr(0, g.size() - 4);
                  return with_check(body + std::string(32772 - 4 - body.size(), ' '));
                },
                kKeyModified, true},
        // Whole and intact, but no key: the encryption finds it out.
        KeyCase{"NotAKey",
                [](const std::string&) { return with_check(formats::with_length_prefix("not a key")); },
                "Erreur Grave : clef de chiffrement inutilisable (", false},
        KeyCase{
            "PrivateKey",
            [](const std::string&) { return with_check(formats::with_length_prefix(read_bytes(keys().priv))); },
            "Erreur Grave : clef de chiffrement inutilisable (", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExportTest, EncryptionLibraryMissing) {
  fs::remove(prog.path() / "libebcrypt.so");
  Export ex = chosen();
  EXPECT_EQ(ex.run(), ExportEnd::failed);
  auto texts = ui.messages();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("Erreur Grave : chiffrement impossible (", 0), 0u) << texts[0];
  EXPECT_TRUE(temporaries_gone());
  EXPECT_TRUE(names_in(dest).empty());
}

TEST_F(ExportTest, KeyFileOfTheLargestCoveredSizeIsAccepted) {
  std::string good = read_bytes(prog.path() / "pub.key");
  std::string body = good.substr(0, good.size() - 4);
  write_bytes(prog.path() / "pub.key", with_check(body + std::string(32771 - 4 - body.size(), ' ')));
  EXPECT_TRUE(public_key_file_sound((prog.path() / "pub.key").string()));
}

TEST_F(ExportTest, CancelAtTheFirstPrompt) {
  Export ex = chosen();
  ui.answers = {pmsi::Answer::cancel};
  EXPECT_EQ(ex.run(), ExportEnd::refused);
  EXPECT_EQ(ui.messages(), std::vector<std::string>{kFirstDisk});
  EXPECT_TRUE(temporaries_gone());
  EXPECT_TRUE(names_in(dest).empty());
}

const char* kOldArchiveLost =
    "L'ancienne archive va être supprimée avant l'écriture de la nouvelle : elle sera perdue si "
    "l'exportation échoue.";

// A removable medium may not hold two sets: the old one goes first, once the
// person has been told so.
TEST_F(ExportTest, ArchiveAlreadyOnARemovableMedium) {
  write_bytes(dest / "arhssr.zip", "old");
  write_bytes(dest / "arhssr.z01", "old segment");
  write_bytes(dest / "arhssr.z100", "old segment past the 99th");
  const auto old_set = snapshot(dest);
  struct Case {
    std::deque<pmsi::Answer> answers;
    std::vector<std::string> messages;
  };
  for (const Case& c : {Case{{pmsi::Answer::ok, pmsi::Answer::no}, {kFirstDisk, kReplace}},
                        Case{{pmsi::Answer::ok, pmsi::Answer::yes, pmsi::Answer::cancel},
                             {kFirstDisk, kReplace, kOldArchiveLost}}}) {
    ui.log.clear();
    Export ex = chosen();
    ui.answers = c.answers;
    EXPECT_EQ(ex.run(), ExportEnd::refused);
    EXPECT_EQ(ui.messages(), c.messages);
    EXPECT_EQ(snapshot(dest), old_set);
    EXPECT_TRUE(temporaries_gone());
  }
  EXPECT_EQ(ui.of_kind("message")[1].buttons, pmsi::Buttons::yes_no);
  EXPECT_EQ(ui.of_kind("message")[2].icon, pmsi::Icon::exclamation);
  EXPECT_EQ(ui.of_kind("message")[2].buttons, pmsi::Buttons::ok_cancel);

  ui.log.clear();
  Export ex = chosen();
  ui.answers = {pmsi::Answer::ok, pmsi::Answer::yes, pmsi::Answer::ok};
  EXPECT_EQ(ex.run(), ExportEnd::done);
  EXPECT_EQ(ui.messages(), (std::vector<std::string>{kFirstDisk, kReplace, kOldArchiveLost, kDone}));
  // The old set's segment went with it.
  EXPECT_EQ(names_in(dest), std::vector<std::string>{"arhssr.zip"});
}

// In a folder the old set stays whole until the new one is, then gives way
// to it: nothing of either is mixed, nothing temporary is left.
TEST_F(ExportTest, ArchiveAlreadyInAFolder) {
  write_bytes(prog.wks() / "run.sha", noise(150000, 3));
  for (const char* n : {"arhssr.z01", "arhssr.z02", "arhssr.z03", "arhssr.zip"}) write_bytes(dest / n, n);
  const auto old_set = snapshot(dest);
  auto export_with = [&](std::deque<pmsi::Answer> answers) {
    ui.log.clear();
    Export ex = chosen();
    ex.state().volume_size = 65536;
    ui.answers = std::move(answers);
    return ex.run();
  };

  EXPECT_EQ(export_with({pmsi::Answer::ok, pmsi::Answer::no}), ExportEnd::refused);
  EXPECT_EQ(snapshot(dest), old_set);

  // A folder where the new set's second volume goes: the new set cannot be
  // placed, and the old one is kept as it was.
  fs::remove(dest / "arhssr.z02");
  fs::create_directories(dest / "arhssr.z02" / "x");
  const auto with_folder = snapshot(dest);
  EXPECT_EQ(export_with({pmsi::Answer::ok, pmsi::Answer::yes}), ExportEnd::failed);
  EXPECT_EQ(ui.messages(), (std::vector<std::string>{
                               kFirstDisk, kReplace,
                               "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter."}));
  EXPECT_EQ(snapshot(dest), with_folder);
  EXPECT_TRUE(temporaries_gone());
  fs::remove_all(dest / "arhssr.z02");
  write_bytes(dest / "arhssr.z02", "arhssr.z02");

  // No warning in a folder: the old set is replaced whole.
  EXPECT_EQ(export_with({pmsi::Answer::ok, pmsi::Answer::yes}), ExportEnd::done);
  EXPECT_EQ(ui.messages(), (std::vector<std::string>{kFirstDisk, kReplace, kDone}));
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"arhssr.z01", "arhssr.z02", "arhssr.zip"}));
  fs::path out = prog.data() / "ouvert";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"ouvrir", "--prive", keys().priv.string(), "--archive", (dest / "arhssr.zip").string(),
                      "--sortie", out.string()}),
            0);
  EXPECT_EQ(read_bytes(out / "run.sha"), read_bytes(prog.wks() / "run.sha"));
}

// A box that, once shown, brings the signal that a person sends: the export
// is then interrupted at that point of its course.
class SignallingUi : public ScriptedUi {
 public:
  std::string at;
  pmsi::Answer ask(const pmsi::Message& m) override {
    const pmsi::Answer a = ScriptedUi::ask(m);
    if (m.text == at) ::raise(SIGTERM);
    return a;
  }
};

// An old set of 121 volumes, more than two digits number: the new set takes
// its place whole, or the old one stays whole, whatever stops the swap; its
// own files never mix with the new set's, and files of other names stay.
TEST_F(ExportTest, AnOldSetOfManyVolumesGivesWayWholeOrStaysWhole) {
  for (int i = 1; i <= 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i == 120 ? "ARHSSR.Z%02d" : "arhssr.z%02d", i);
    write_bytes(dest / name, std::string("old ") + name);
  }
  write_bytes(dest / "arhssr.zip", "old archive");
  for (const char* other : {"arhssr.z01.bak", "arhssr.zx1", "notes.txt"}) write_bytes(dest / other, other);
  const auto old_set = snapshot(dest);
  SignallingUi sui;
  Frontend f2{prog.str(), sui};
  auto export_with = [&](const std::string& signal_at) {
    sui.log.clear();
    sui.at = signal_at;
    sui.answers = {pmsi::Answer::ok, pmsi::Answer::yes};
    Export ex(f2);
    sui.files.push_back(rha.string());
    ex.choose_rha();
    ex.state().destination = dest.string();
    ex.state().volume_size = 65536;
    return ex.run();
  };

  // Interrupted once the new set is staged beside the old one: the old set
  // as it was, nothing staged left.
  {
    InterruptHandling interruptions;
    EXPECT_EQ(export_with(kReplace), ExportEnd::interrupted);
    EXPECT_EQ(interruption(), SIGTERM);
  }
  EXPECT_EQ(snapshot(dest), old_set);
  EXPECT_TRUE(temporaries_gone());

  // A rename of the swap fails half way (a folder where an old volume is
  // put aside): the old set comes back whole, the new one goes.
  fs::create_directories(dest / "arhssr.z60.old" / "x");
  const auto blocked = snapshot(dest);
  EXPECT_EQ(export_with(""), ExportEnd::failed);
  ASSERT_EQ(sui.messages().size(), 3u);
  EXPECT_EQ(sui.messages()[2].rfind("Erreur n°", 0), 0u) << sui.messages()[2];
  EXPECT_EQ(snapshot(dest), blocked);
  EXPECT_TRUE(temporaries_gone());
  fs::remove_all(dest / "arhssr.z60.old");

  // Every old volume goes, however many: the new set is one archive.
  EXPECT_EQ(export_with(""), ExportEnd::done);
  EXPECT_EQ(sui.messages(), (std::vector<std::string>{kFirstDisk, kReplace, kDone}));
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"arhssr.z01.bak", "arhssr.zip", "arhssr.zx1", "notes.txt"}));
  EXPECT_TRUE(temporaries_gone());
}

struct DestinationCase {
  const char* name;
  // The destination typed, from the program directory and the data folder.
  std::function<std::string(const fs::path& prog, const fs::path& data)> destination;
  // The box shown: "<W>" stands for the working directory, "<sent>" for the
  // archive sent in the destination.
  std::string message;
};

void PrintTo(const DestinationCase& d, std::ostream* os) { *os << d.name; }

class ExportDestination : public ExportTest, public ::testing::WithParamInterface<DestinationCase> {};

// Refused before anything is packed, and nothing touched: not the working
// directory, not the destination.
TEST_P(ExportDestination, RefusedBeforeAnythingIsWritten) {
  const DestinationCase& c = GetParam();
  write_bytes(prog.data() / "un fichier", "x");
  fs::create_directory_symlink(prog.wks(), prog.data() / "lien");
  const std::string d = c.destination(prog.path(), prog.data());
  const auto wks = snapshot(prog.wks());
  const auto data = snapshot(prog.data());
  Export ex = chosen();
  ex.state().destination = d;
  ui.answers = {pmsi::Answer::ok, pmsi::Answer::yes};
  EXPECT_EQ(ex.run(), ExportEnd::refused);
  std::string expected = c.message;
  if (auto at = expected.find("<W>"); at != std::string::npos) expected.replace(at, 3, f.work_dir());
  if (auto at = expected.find("<sent>"); at != std::string::npos)
    expected.replace(at, 6, pmsi::join(d, "arhssr.zip"));
  EXPECT_EQ(ui.messages(), std::vector<std::string>{expected});
  EXPECT_TRUE(ui.of_kind("busy").empty()) << "packed before the refusal";
  EXPECT_EQ(snapshot(prog.wks()), wks);
  EXPECT_EQ(snapshot(prog.data()), data);
}

const char* kNotFound = "Chemin d'accès introuvable [<sent>]";
const char* kWorkingDirectory =
    "Le dossier de destination ne peut pas être le répertoire de travail (<W>) : choisissez un autre "
    "dossier.";

using Dirs = const fs::path&;
INSTANTIATE_TEST_SUITE_P(
    Export, ExportDestination,
    ::testing::Values(
        DestinationCase{"Absent", [](Dirs, Dirs data) { return (data / "absent").string(); }, kNotFound},
        DestinationCase{"Empty", [](Dirs, Dirs) { return std::string(); }, kNotFound},
        DestinationCase{"AFile", [](Dirs, Dirs data) { return (data / "un fichier").string(); }, kNotFound},
        // Not even root may write there.
        DestinationCase{"NotWritable", [](Dirs, Dirs) { return std::string("/proc/1"); },
                        "Fichier ou disquette protégée en écriture."},
        DestinationCase{"WorkingDirectory", [](Dirs prog, Dirs) { return (prog / "wks").string(); },
                        kWorkingDirectory},
        DestinationCase{"WorkingDirectoryWithSeparator",
                        [](Dirs prog, Dirs) { return (prog / "wks").string() + "/"; }, kWorkingDirectory},
        DestinationCase{"WorkingDirectoryThroughDotDot",
                        [](Dirs prog, Dirs) { return (prog / "wks" / ".." / "wks").string(); },
                        kWorkingDirectory},
        DestinationCase{"WorkingDirectoryThroughALink",
                        [](Dirs, Dirs data) { return (data / "lien").string(); }, kWorkingDirectory},
        // The system names its folders without regard to case.
        DestinationCase{"WorkingDirectoryInCapitals", [](Dirs prog, Dirs) { return (prog / "WKS").string(); },
                        kWorkingDirectory}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExportTest, SuccessOnlyWithTheWholeSetInPlace) {
  const std::string a = (dest / "arhssr.z01").string(), b = (dest / "arhssr.zip").string();
  write_bytes(a, std::string(100, 'a'));
  write_bytes(b, std::string(50, 'b'));
  const std::string sent = b;
  auto missing = [](const std::string& p) {
    return "L'archive envoyée " + p + " est absente ou incomplète : l'exportation n'est pas réalisée.";
  };
  struct Case {
    std::vector<SentFile> files;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {{{a, 100}, {b, 50}}, {}},
      {{{a, 100}, {b, 51}}, {missing(b)}},  // cut short
      {{{a, 100}, {(dest / "arhssr.z02").string(), 1}, {b, 50}}, {missing((dest / "arhssr.z02").string())}},
      {{{dest.string(), 0}}, {missing(dest.string())}},  // a folder
      {{}, {missing(sent)}},                             // nothing written
  };
  for (const Case& c : cases) {
    ui.log.clear();
    EXPECT_EQ(sent_set_complete(ui, sent, c.files), c.messages.empty());
    EXPECT_EQ(ui.messages(), c.messages);
  }
}

// What an export that died left in the working directory goes at the start
// of the next one, past its checks; nothing else of the directory does.
TEST_F(ExportTest, StaleTemporariesOfADeadExportAreRemoved) {
  const std::vector<std::string> stale = {"arhssr.zip", "Arhssr.Zip.Crypt", "arhssr.zip.part",
                                          "arhssr.zip.part.a1B2c3", "aleat.sym.cle.crypt.tmp"};
  const std::vector<std::string> kept = {"arhssr.zip.part.abc", "arhssr.zip.old", "arhssr.zip.part.a1B2c3d",
                                         "run.rha"};
  for (const auto& n : stale) write_bytes(prog.wks() / n, "stale " + n);
  write_bytes(prog.wks() / "arhssr.zip.part.abc", "x");
  write_bytes(prog.wks() / "arhssr.zip.old", "x");
  write_bytes(prog.wks() / "arhssr.zip.part.a1B2c3d", "x");
  auto present = [&](const std::vector<std::string>& names) {
    for (const auto& n : names)
      if (!fs::exists(prog.wks() / n)) return false;
    return true;
  };

  Export refused = chosen();
  refused.state().destination = (prog.data() / "absent").string();
  EXPECT_EQ(refused.run(), ExportEnd::refused);
  EXPECT_TRUE(present(stale)) << "removed by an export that was refused";

  Export ex = chosen();
  ui.answers = {pmsi::Answer::cancel};
  EXPECT_EQ(ex.run(), ExportEnd::refused);
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(prog.wks() / n)) << n;
  EXPECT_TRUE(present(kept));
}

// A removable medium: a disk holds 65,536 bytes; the person swaps disks by
// moving each full one away.
class Disks : public ScriptedUi {
 public:
  fs::path dest, shelf;
  bool cancel_at_two = false;
  int swapped = 0;
  pmsi::Answer ask(const pmsi::Message& m) override {
    pmsi::Answer a = ScriptedUi::ask(m);
    if (m.text.rfind("Insérer la disquette N°", 0) != 0) return a;
    if (cancel_at_two) return pmsi::Answer::cancel;
    ++swapped;
    std::string n = std::to_string(swapped);
    fs::rename(dest / "arhssr.zip", shelf / ("arhssr.z" + std::string(swapped < 10 ? "0" : "") + n));
    return pmsi::Answer::ok;
  }
};

TEST_F(ExportTest, RemovableMediumDiskAfterDisk) {
  // A first archive that does not compress, to need several disks.
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 150000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  write_bytes(prog.wks() / "run.sha", noise);
  Disks disks;
  disks.dest = dest;
  disks.shelf = prog.data() / "shelf";
  fs::create_directories(disks.shelf);
  Frontend fd(prog.str(), disks);
  Export ex(fd);
  disks.files.push_back(rha.string());
  ex.choose_rha();
  ex.state().destination = dest.string();
  ex.state().disk_size = 65536;
  disks.answers = {pmsi::Answer::ok};
  EXPECT_EQ(ex.run(), ExportEnd::done);
  auto texts = disks.messages();
  // About 150 kB on disks of 64 kB.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "Insérer la disquette N°2 dans le lecteur.");
  EXPECT_EQ(texts[2], "Insérer la disquette N°3 dans le lecteur.");
  EXPECT_EQ(disks.of_kind("message")[1].buttons, pmsi::Buttons::ok_cancel);
  EXPECT_EQ(disks.of_kind("message")[1].icon, pmsi::Icon::none);
  EXPECT_EQ(texts[3], kDone);
  // The disks copied side by side as the authority receives them.
  fs::rename(dest / "arhssr.zip", disks.shelf / "arhssr.zip");
  fs::path out = prog.data() / "ouvert";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"ouvrir", "--prive", keys().priv.string(), "--archive",
                      (disks.shelf / "arhssr.zip").string(), "--sortie", out.string()}),
            0);
  EXPECT_EQ(read_bytes(out / "run.sha"), noise);
}

TEST_F(ExportTest, CancelAtDiskTwo) {
  std::string noise;
  std::uint32_t x = 1;
  for (int i = 0; i < 150000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  write_bytes(prog.wks() / "run.sha", noise);
  Disks disks;
  disks.dest = dest;
  disks.cancel_at_two = true;
  Frontend fd(prog.str(), disks);
  Export ex(fd);
  disks.files.push_back(rha.string());
  ex.choose_rha();
  ex.state().destination = dest.string();
  ex.state().disk_size = 65536;
  disks.answers = {pmsi::Answer::ok};
  EXPECT_EQ(ex.run(), ExportEnd::failed);
  EXPECT_EQ(disks.messages(),
            (std::vector<std::string>{kFirstDisk, "Insérer la disquette N°2 dans le lecteur.",
                                      "L'opération : ajout a été avortée."}));
  EXPECT_EQ(disks.of_kind("message")[2].icon, pmsi::Icon::exclamation);
  EXPECT_TRUE(names_in(dest).empty());
  EXPECT_TRUE(temporaries_gone());
}

TEST_F(ExportTest, RhaDialogAndBaseName) {
  Export ex(f);
  ui.files = {(prog.data() / "a.b" / "RHA2003.S1.rha").string(), (prog.data() / "sansext").string()};
  ex.choose_rha();
  EXPECT_EQ(ex.state().rha_base, "RHA2003");
  ASSERT_EQ(ui.dialogs.size(), 1u);
  const pmsi::FileChoice& d = ui.dialogs[0];
  EXPECT_EQ(d.title, "Choix du fichier de RHA");
  EXPECT_EQ(d.filter, "Fichier de RHA (*.rha)");
  EXPECT_EQ(d.default_ext, ".*");
  EXPECT_EQ(d.start_dir, f.work_dir());
  EXPECT_EQ(d.initial_name, "*.rha");
  ex.choose_rha();
  EXPECT_EQ(ex.state().rha_base, "sansext");
  // A typed path leaves the base name; closing the window empties the field.
  ex.state().rha_file = "/x/autre.rha";
  EXPECT_EQ(ex.state().rha_base, "sansext");
  ex.reopen();
  EXPECT_EQ(ex.state().rha_file, "");
  EXPECT_EQ(ex.state().rha_base, "sansext");
}

TEST_F(ExportTest, ViewingMenu) {
  Export ex = chosen();
  write_bytes(prog.wks() / "run.log", "log");
  ex.view(ExportViewEntry::report);
  ex.view(ExportViewEntry::differences);  // run.dif absent: nothing
  EXPECT_EQ(ui.messages(), std::vector<std::string>{});
  ASSERT_EQ(ui.of_kind("show").size(), 1u);
  EXPECT_EQ(ui.of_kind("show")[0].text, (prog.wks() / "run.log").string());
  fs::remove(prog.wks() / "run.log");
  ex.view(ExportViewEntry::report);  // reported as missing
  EXPECT_EQ(ui.messages(), std::vector<std::string>{"Fichier non trouvé"});

  // With an empty field the entry asks for the file; a cancel does nothing.
  ui.log.clear();
  ex.reopen();
  ex.view(ExportViewEntry::chaining_errors);
  EXPECT_TRUE(ui.log.empty());
  ASSERT_EQ(ui.dialogs.size(), 2u);
  EXPECT_EQ(ui.dialogs[1].title, "Choix du fichier des erreurs de suite de RHS");
  EXPECT_EQ(ui.dialogs[1].initial_name, "*.chainage.err");
  ui.files.push_back((prog.wks() / "run.sha").string());
  ex.view(ExportViewEntry::sequence_errors);
  ASSERT_EQ(ui.of_kind("show").size(), 1u);
  EXPECT_EQ(ui.of_kind("show")[0].text, (prog.wks() / "run.sha").string());
}

struct ZipCase {
  int code;
  bool multidisk;
  const char* text;  // nullptr: no box
  pmsi::Icon icon;
};

void PrintTo(const ZipCase& z, std::ostream* os) { *os << z.code; }

class MessageZip : public ::testing::TestWithParam<ZipCase> {};

TEST_P(MessageZip, TextAndKind) {
  const ZipCase& c = GetParam();
  auto m = zip_message(c.code, "ajout", c.multidisk);
  if (!c.text) {
    EXPECT_FALSE(m) << c.code;
    return;
  }
  ASSERT_TRUE(m) << c.code;
  EXPECT_EQ(m->text, c.text);
  EXPECT_EQ(m->icon, c.icon);
  EXPECT_EQ(m->title, kTitle);
  EXPECT_EQ(m->buttons, pmsi::Buttons::ok);
}

constexpr pmsi::Icon E = pmsi::Icon::stop, W = pmsi::Icon::exclamation;
INSTANTIATE_TEST_SUITE_P(
    Export, MessageZip,
    ::testing::Values(
        ZipCase{0, false, nullptr, E}, ZipCase{-3, false, nullptr, E}, ZipCase{10, false, nullptr, E},
        ZipCase{30, false, nullptr, E}, ZipCase{140, false, nullptr, E},
        ZipCase{40, false, "Certains fichiers ont été ignorés pendant l'opération : ajout.", W},
        ZipCase{50, false, "Le fichier Zip est vide.", W},
        ZipCase{100, false, "Fichier archive introuvable.", E},
        ZipCase{110, false, "Le fichier archive est corrompu.", E},
        ZipCase{120, false, "Epuisement de la mémoire pendant l'opération : ajout.", E},
        ZipCase{150, true, "Une disquette pleine a été insérée au lieu d'une vide.", E},
        ZipCase{150, false, "Disquette pleine pendant l'opération : ajout.", E},
        ZipCase{160, false, "Le fichier archive est corrompu.", E},
        ZipCase{180, false,
                "Une autre application est en train d'exécuter une tâche similaire. Attendez "
                "que l'autre application ait terminé son traitement.",
                E},
        ZipCase{190, false, "L'opération : ajout a été avortée.", W},
        ZipCase{200, false, "Echec du Test - Erreurs dans l'archive.", E},
        ZipCase{210, false, "Aucun fichier de l'archive n'a été testé avec succès.", E},
        ZipCase{240, false, "Le fichier XCDZIP.DLL ou XCDUNZIP.DLL est introuvable.", E},
        ZipCase{280, false, "Problème avec le fichier temporaire.", E},
        ZipCase{350, false, "Tentative d'effacement du répertoire parent.", E},
        ZipCase{370, false, "Noms répétés après suppression du chemin.", E},
        ZipCase{380, false,
                "Impossible de mettre à jour la date du fichier Zip. L'archive ne contient que "
                "des répertoires ou est vide.",
                E},
        ZipCase{400, false, "Impossible d'accéder au fichier Zip ou à l'un des fichiers à traiter.", E},
        ZipCase{410, false, "Ne peut pas utiliser le mode Multidisque s'il n'est pas activé.", E},
        ZipCase{420, false, "La mauvaise disquette a été insérée trop de fois.", E},
        ZipCase{430, false, "Operation non prise en charge pour les archives Multidisques.", E},
        ZipCase{500, false, "Une erreur est survenue pendant l'opération : ajout pour le fichier spécifié.",
                E},
        ZipCase{1, false, "Une erreur est survenue pendant l'opération : ajout pour le fichier spécifié.",
                E}),
    [](const auto& p) {
      return std::to_string(p.param.code < 0 ? 0 : p.param.code) + (p.param.code < 0 ? "neg" : "") +
             (p.param.multidisk ? "multidisk" : "");
    });

TEST(ExportKey, RandomKeys) {
  std::set<std::string> seen;
  int counts[10] = {};
  for (int i = 0; i < 500; ++i) {
    std::string k = random_key();
    ASSERT_EQ(k.size(), 40u);
    for (char c : k) {
      ASSERT_TRUE(c >= '0' && c <= '8') << k;
      ++counts[c - '0'];
    }
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 500u);
  for (int d = 0; d < 9; ++d) EXPECT_GT(counts[d], 0) << d;
}

}  // namespace
}  // namespace kestro::test
