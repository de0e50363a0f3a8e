// The authority's tool on exports made as the front end makes them: first
// archive through the zip component, encryption through libebcrypt.so loaded
// by name, key file, then the archive sent (one archive, or split volumes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "crafted_zip.h"
#include "crclavix/crc16.h"
#include "ebcrypt/client.h"
#include "formats/export_package.h"
#include "program_run.h"
#include "test_support/bytes.h"
#include "tutelle/tutelle.h"
#include "zipper/zipper.h"

namespace fs = std::filesystem;

namespace {

using pmsi::test::noise;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

struct Outcome {
  int code;
  std::string out, err;
};

Outcome tutelle_run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = tutelle::run(args, out, err);
  return {code, out.str(), err.str()};
}

class Tutelle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("tutelle_tests_" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    ASSERT_EQ(tutelle_run({"cles", "--prive", (root_ / "prive.pem").string(), "--pub",
                           (root_ / "pub.key").string(), "--bits", "2048"})
                  .code,
              0);
    ASSERT_EQ(tutelle_run({"cles", "--prive", (root_ / "autre.pem").string(), "--pub",
                           (root_ / "autre.key").string(), "--bits", "2048"})
                  .code,
              0);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "wks");
    fs::create_directories(dir_ / "dest");
    // A run's results: the RHA file carries the .ano file's key in its trailer.
    files_ = {{"RHA2003.rha", noise(250000, 1)},
              {"RHA2003.sha", std::string(30000, 's')},
              {"RHA2003.ano", "0000ANONYME\r\n" + noise(5000, 2)},
              {"RHA2003.ctrls", "controles\r\n"}};
    auto k = crclavix::key_text(crclavix::crc16(files_[2].second));
    files_[0].second += std::string(k.data(), 4) + "SUM4";
  }

  // The export as the front end makes it; volume 0 = one archive. inner, when
  // given, replaces the first archive made of files_.
  void make_export(std::uint64_t volume, const std::string& pub_key = "pub.key", bool tamper_sealed = false,
                   const std::string* inner = nullptr) {
    const fs::path w = dir_ / "wks";
    if (inner) {
      write_bytes(w / "arhssr.zip", *inner);
    } else {
      std::string list;
      for (const auto& [name, bytes] : files_) {
        write_bytes(w / name, bytes);
        list += (w / name).string() + "\r";
      }
      zipper::Zipper first;
      first.set_compression_level(6);
      first.set_spanning_mode(2);
      first.set_files_to_process(list);
      first.set_zip_filename((w / "arhssr.zip").string());
      ASSERT_EQ(first.add(), 0);
    }

    auto client = ebcrypt::Client::load(PMSI_PROGRAM_DIR);
    ASSERT_TRUE(client) << client.error();
    ASSERT_EQ(client->encrypt_file(60, 3, kRandomKey, "", (w / "arhssr.zip").string(),
                                   (w / "arhssr.zip.crypt").string()),
              0);
    if (tamper_sealed) {
      std::string s = read_bytes(w / "arhssr.zip.crypt");
      s[100] = static_cast<char>(s[100] ^ 0x40);
      write_bytes(w / "arhssr.zip.crypt", s);
    }
    write_bytes(w / "aleat.sym.cle.crypt", key_line(pub_key));

    zipper::Zipper sent;
    sent.set_compression_level(0);
    sent.set_spanning_mode(2);
    sent.set_files_to_process((w / "arhssr.zip.crypt").string() + "\r" +
                              (w / "aleat.sym.cle.crypt").string());
    sent.set_zip_filename((dir_ / "dest" / "arhssr.zip").string());
    sent.set_volume_size(volume);
    ASSERT_EQ(sent.add(), 0);
  }

  // aleat.sym.cle.crypt for kRandomKey.
  static std::string key_line(const std::string& pub_key = "pub.key") {
    auto client = ebcrypt::Client::load(PMSI_PROGRAM_DIR);
    EXPECT_TRUE(client) << client.error();
    std::string text = formats::read_length_prefix(read_bytes(root_ / pub_key)), sealed_key;
    EXPECT_EQ(client->encrypt_text(0, text, kRandomKey, sealed_key), 0);
    return formats::with_length_prefix(sealed_key) + "\r\n";
  }

  // The four files of files_ as the first archive carries them.
  std::vector<tutelle_test::CraftedEntry> inner_entries() const {
    std::vector<tutelle_test::CraftedEntry> entries;
    for (const auto& [name, bytes] : files_) entries.push_back(tutelle_test::honest_entry(name, bytes, true));
    return entries;
  }

  // The real program, as the authority runs it.
  tutelle_test::ProgramExit open_program(const std::string& archive,
                                         const tutelle_test::ProgramOptions& options = {}) {
    return tutelle_test::run_program(std::string(PMSI_PROGRAM_DIR) + "/tutelle",
                                     {"ouvrir", "--prive", (root_ / "prive.pem").string(), "--archive",
                                      archive, "--sortie", (dir_ / "sortie").string()},
                                     options);
  }

  static constexpr char kRandomKey[] = "1234567801234567801234567801234567801234";

  Outcome open(const std::string& archive, const std::string& key = "prive.pem",
               const std::string& sortie = "sortie") {
    return tutelle_run({"ouvrir", "--prive", (root_ / key).string(), "--archive", archive, "--sortie",
                        (dir_ / sortie).string()});
  }

  // Nothing but the given entries beside the output folder.
  void expect_no_leftovers() {
    for (auto& e : fs::directory_iterator(dir_))
      EXPECT_TRUE(e.path().filename() == "wks" || e.path().filename() == "dest" ||
                  e.path().filename() == "sortie")
          << e.path();
  }

  static fs::path root_;
  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> files_;
};
fs::path Tutelle::root_;

TEST_F(Tutelle, KeyPairFilesAsDelivered) {
  EXPECT_EQ(fs::status(root_ / "prive.pem").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string pub = read_bytes(root_ / "pub.key");
  auto text = tutelle::read_pub_key_file(pub);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(pub.substr(0, 8),
            std::string(8 - std::to_string(text->size()).size(), '0') + std::to_string(text->size()));
  EXPECT_EQ(text->rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  EXPECT_EQ(pub.size(), 8 + text->size() + 4);
}

TEST_F(Tutelle, KeysAreNeverOverwrittenWithoutForce) {
  const fs::path priv = dir_ / "p.pem", pub = dir_ / "pub.key";
  write_bytes(priv, "old private");
  Outcome r = tutelle_run({"cles", "--prive", priv.string(), "--pub", pub.string(), "--bits", "2048"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(read_bytes(priv), "old private");
  EXPECT_FALSE(fs::exists(pub));
  r = tutelle_run({"cles", "--prive", priv.string(), "--pub", pub.string(), "--bits", "2048", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_bytes(priv), "old private");
  EXPECT_EQ(
      tutelle_run({"cles", "--prive", priv.string(), "--pub", pub.string(), "--bits", "1024", "--force"})
          .code,
      1);
}

// One line that says what is wrong, and where the usage is.
TEST_F(Tutelle, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "commande manquante"},
           {{"lire"}, "commande inconnue : lire"},
           {{"cles", "--prive", "a"}, "--pub manquant"},
           {{"cles", "--prive", "a", "--pub"}, "valeur manquante après --pub"},
           {{"cles", "--prive", "a", "--pub", "b", "--bits", "deux"}, "nombre de bits incorrect : deux"},
           {{"cles", "--prive=a", "--pub=b", "--bits=-3"}, "nombre de bits incorrect : -3"},
           {{"cles", "--prive=a", "--pub=b", "--force=oui"}, "l'option --force ne prend pas de valeur"},
           {{"ouvrir", "--prive", "a", "--archive", "b"}, "--sortie manquant"},
           {{"ouvrir", "--prive=a", "--prive=b"}, "option répétée : --prive"},
           {{"ouvrir", "--prive", "a", "--archive", "b", "--sortie", "c", "--force"},
            "argument inconnu pour ouvrir : --force"}}) {
    SCOPED_TRACE(c.why);
    Outcome r = tutelle_run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "tutelle : " + c.why + "\nEssayez « tutelle --help ».\n");
    EXPECT_EQ(r.out, "");
  }
}

// The program itself: words in, exit code out (2 = usage, 1 = refusal).
TEST_F(Tutelle, ProgramExitCodes) {
  const std::string prog = std::string(PMSI_PROGRAM_DIR) + "/tutelle";
  auto status = [](const std::string& cmd) {
    return WEXITSTATUS(std::system((cmd + " >/dev/null 2>&1").c_str()));
  };
  EXPECT_EQ(status(prog), 2);
  EXPECT_EQ(status(prog + " ouvrir --prive " + (root_ / "prive.pem").string() + " --archive " +
                   (dir_ / "absent.zip").string() + " --sortie " + (dir_ / "sortie").string()),
            1);
}

TEST_F(Tutelle, PubKeyChecks) {
  const std::string good = read_bytes(root_ / "pub.key");
  std::string altered = good;
  altered[20] = static_cast<char>(altered[20] ^ 1);
  EXPECT_FALSE(tutelle::read_pub_key_file(altered));
  EXPECT_FALSE(tutelle::read_pub_key_file("abcd"));
  std::string huge = formats::public_key_file(formats::read_length_prefix(good) + std::string(33000, '\n'));
  EXPECT_FALSE(tutelle::read_pub_key_file(huge));
  // A private key never travels, even in a pub.key with a correct check value.
  auto with_private = tutelle::read_pub_key_file(formats::public_key_file(read_bytes(root_ / "prive.pem")));
  ASSERT_FALSE(with_private);
  EXPECT_NE(with_private.error().find("clef privée"), std::string::npos);
}

// volume 0: one ordinary archive; otherwise split volumes, opened through the
// archive itself or through the folder that holds it.
TEST_F(Tutelle, RoundTripGivesTheFourFilesBack) {
  for (std::uint64_t volume : {std::uint64_t{0}, std::uint64_t{100000}, std::uint64_t{200000}}) {
    SCOPED_TRACE(volume);
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "sortie");
    fs::create_directories(dir_ / "dest");
    if (volume == 200000) fs::create_directories(dir_ / "sortie");  // empty: accepted
    make_export(volume);
    // Left by an older, longer set: not part of this one.
    if (volume == 200000) write_bytes(dir_ / "dest" / "arhssr.z03", "old segment");
    EXPECT_EQ(fs::exists(dir_ / "dest" / "arhssr.z01"), volume != 0);
    Outcome r = open(volume == 100000 ? (dir_ / "dest").string() : (dir_ / "dest" / "arhssr.zip").string(),
                     "prive.pem", volume == 0 ? "sortie/" : "sortie");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& [name, bytes] : files_) {
      EXPECT_EQ(read_bytes(dir_ / "sortie" / name), bytes) << name;
      EXPECT_NE(r.out.find(name), std::string::npos);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_ / "sortie")) ++entries;
    EXPECT_EQ(entries, 4u);
    // Every line of the result, and the warning that nothing here proves who
    // sent it.
    const std::string& rha = files_[0].second;
    EXPECT_EQ(r.out,
              "RHA2003.rha                            250008 octets  CRC vérifié\n"
              "RHA2003.sha                             30000 octets  CRC vérifié\n"
              "RHA2003.ano                              5013 octets  CRC vérifié\n"
              "RHA2003.ctrls                              11 octets  CRC vérifié\n"
              "Scellement du fichier de RHA : conforme (" +
                  rha.substr(rha.size() - 8, 4) +
                  ")\n"
                  "Attention : l'origine de l'envoi n'est pas authentifiée (quiconque détient pub.key peut "
                  "constituer un envoi que cet outil accepte).\n");
    // Decrypted health data: for its owner's eyes only.
    EXPECT_EQ(fs::status(dir_ / "sortie").permissions(), fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(dir_ / "sortie"))
      EXPECT_EQ(e.status().permissions(), fs::perms::owner_read | fs::perms::owner_write) << e.path();
    expect_no_leftovers();
  }
}

// Every refusal: exit 1, a French message naming the cause, nothing in DOSSIER.
TEST_F(Tutelle, RefusalsLeaveNothing) {
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"archive altered", "CRC incorrect"},
      {"encrypted archive altered", "Données chiffrées altérées"},
      {"wrong private key", "ne correspond pas"},
      {"seal mismatch", "scellement"},
      {"output not empty", "n'est pas vide"},
      {"missing segment", "segment manquant : "},
      {"no archive", "archive introuvable"},
      {"RHA shorter than its seal", "RHA2003.rha () ne"},
      {"private key too large", "clef privée illisible"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    fs::remove_all(dir_ / "dest");
    fs::remove_all(dir_ / "sortie");
    fs::create_directories(dir_ / "dest");
    if (what == "seal mismatch") {
      std::string& rha = files_[0].second;
      rha[rha.size() - 8] = rha[rha.size() - 8] == '0' ? '1' : '0';
    }
    if (what == "RHA shorter than its seal") files_[0].second = "RHA";
    make_export(100000, "pub.key", what == "encrypted archive altered");
    if (what == "private key too large")
      write_bytes(root_ / "enorme.pem", read_bytes(root_ / "prive.pem") + std::string(2 << 20, '\n'));
    if (what == "archive altered") {
      std::string s = read_bytes(dir_ / "dest" / "arhssr.z01");
      s[5000] = static_cast<char>(s[5000] ^ 0x10);
      write_bytes(dir_ / "dest" / "arhssr.z01", s);
    }
    if (what == "output not empty") {
      fs::create_directories(dir_ / "sortie");
      write_bytes(dir_ / "sortie" / "garde.txt", "garde");
    }
    if (what == "missing segment") fs::remove(dir_ / "dest" / "arhssr.z01");
    if (what == "no archive") fs::remove(dir_ / "dest" / "arhssr.zip");
    Outcome r =
        open((dir_ / "dest" / "arhssr.zip").string(), what == "wrong private key"       ? "autre.pem"
                                                      : what == "private key too large" ? "enorme.pem"
                                                                                        : "prive.pem");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tutelle : erreur : ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (what == "output not empty") {
      EXPECT_EQ(read_bytes(dir_ / "sortie" / "garde.txt"), "garde");
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "sortie"));
    }
    expect_no_leftovers();
    SetUp();
  }
}

// Archives whose directory announces more than opening them may write: each
// is refused by the real program before the bytes it announces are written.
// The program runs under a file-size limit that kills it (SIGXFSZ) at the
// first byte past the limit, which a write of what the archive announces
// would cross.
TEST_F(Tutelle, AnnouncedSizesAreCheckedBeforeWriting) {
  using tutelle_test::CraftedEntry;
  const std::string zeros(2 << 20, '\0');
  const std::string packed = std::to_string(tutelle_test::raw_deflate(zeros).size());
  struct Case {
    const char* what;
    long limit;           // bytes any file may reach
    std::string message;  // after "tutelle : erreur : "
  };
  const Case cases[] = {
      // 2 MiB deflated into 2 kB, announced as 3 GB: nothing written at all.
      {"entry sent announcing more than 1000 times its size", 0,
       "archive refusée : arhssr.zip.crypt annonce 3000000000 octets pour " + packed +
           " octets compressés (taux de compression supérieur à 1000)"},
      {"decrypted entry announcing more than 1000 times its size", 1 << 20,
       "archive refusée : RHA2003.sha annonce 3000000000 octets pour " + packed +
           " octets compressés (taux de compression supérieur à 1000)"},
      // Four entries of 2.5 GB, each with 2.6 MB of data: 10 GB in all.
      {"decrypted entries announcing more than 8 GiB in all", 12 << 20,
       "au-delà de la limite de 8589934592 octets"},
      // Announces 1000 bytes, inflates to 2 MiB: refused within 64 KiB.
      {"entry inflating past its announced size", 1 << 20,
       "archive endommagée (RHA2003.sha dépasse la taille annoncée)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    fs::remove_all(dir_ / "dest");
    fs::create_directories(dir_ / "dest");
    auto inner = inner_entries();
    if (what == "entry sent announcing more than 1000 times its size") {
      CraftedEntry sealed{"arhssr.zip.crypt", tutelle_test::raw_deflate(zeros), 8,
                          tutelle_test::crc_of(zeros), 3000000000u};
      write_bytes(dir_ / "dest" / "arhssr.zip",
                  tutelle_test::crafted_zip(
                      {sealed, tutelle_test::honest_entry("aleat.sym.cle.crypt", key_line(), false)}));
    } else {
      if (what == "decrypted entry announcing more than 1000 times its size") {
        inner[1] = {"RHA2003.sha", tutelle_test::raw_deflate(zeros), 8, tutelle_test::crc_of(zeros),
                    3000000000u};
      } else if (what == "decrypted entries announcing more than 8 GiB in all") {
        for (auto& e : inner) e = {e.name, std::string(2600000, 'x'), 8, 0, 2500000000u};
      } else {
        inner[1] = {"RHA2003.sha", tutelle_test::raw_deflate(zeros), 8, tutelle_test::crc_of(zeros), 1000};
      }
      const std::string bytes = tutelle_test::crafted_zip(inner);
      make_export(0, "pub.key", false, &bytes);
    }
    tutelle_test::ProgramOptions options;
    options.file_size_limit = c.limit;
    auto r = open_program((dir_ / "dest" / "arhssr.zip").string(), options);
    EXPECT_TRUE(r.exited) << "killed past the file-size limit";
    if (!r.exited) continue;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tutelle : erreur : ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "sortie"));
    expect_no_leftovers();
  }
}

// An export that fits no disk is refused before its first byte is written.
TEST_F(Tutelle, ExportLargerThanTheFreeSpaceIsRefused) {
  make_export(0);
  tutelle::OpenOptions o;
  o.private_path = (root_ / "prive.pem").string();
  o.archive = (dir_ / "dest" / "arhssr.zip").string();
  o.output = (dir_ / "sortie").string();
  std::vector<std::string> asked;
  o.free_space = [&asked](const std::string& folder) {
    asked.push_back(folder);
    return std::optional<std::uint64_t>(1000);
  };
  auto report = tutelle::open_export(o);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().rfind("espace libre insuffisant dans " + dir_.string() + " : ", 0), 0u)
      << report.error();
  EXPECT_NE(report.error().find(" octets nécessaires, 1000 octets disponibles"), std::string::npos);
  EXPECT_EQ(asked, std::vector<std::string>{dir_.string()});
  EXPECT_FALSE(fs::exists(dir_ / "sortie"));
  expect_no_leftovers();
}

// The work folders of openings into DOSSIER that were cut short are removed
// by the next opening, and nothing else beside DOSSIER is.
TEST_F(Tutelle, LeftOverWorkFoldersAreRemoved) {
  make_export(0);
  auto folder_with_file = [this](const std::string& name) {
    fs::create_directories(dir_ / name);
    fs::permissions(dir_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    write_bytes(dir_ / name / "RHA2003.rha", "RHA déchiffré");
  };
  // Ours: mkdtemp's names, and the numbered ones of earlier versions.
  const std::vector<std::string> ours = {"sortie.tutelle4F2a9Z", "sortie.tutelle123"};
  for (const auto& n : ours) folder_with_file(n);
  fs::create_directories(dir_ / "sortie.tutelle123" / ".travail");
  // Not ours, or not ours to remove.
  std::vector<std::string> kept = {"sortie.tutelle-notes", "sortie.tutelleABCDEFG", "autre.tutelleAB12CD",
                                   "sortie.tutelle", "sortie.tutelleLOCKED"};
  for (const auto& n : kept) folder_with_file(n);
  write_bytes(dir_ / "sortie.tutelleFILE12", "un fichier");
  kept.push_back("sortie.tutelleFILE12");
  fs::create_directories(dir_ / "ailleurs");
  write_bytes(dir_ / "ailleurs" / "garde.txt", "garde");
  fs::create_directory_symlink(dir_ / "ailleurs", dir_ / "sortie.tutelleLINK12");
  kept.push_back("sortie.tutelleLINK12");
  kept.push_back("ailleurs");
  folder_with_file("sortie.tutelleNOBODY");
  // Another user's: made so only where this user may give a folder away.
  if (chown((dir_ / "sortie.tutelleNOBODY").c_str(), 65534, 65534) == 0) {
    kept.push_back("sortie.tutelleNOBODY");
  } else {
    fs::remove_all(dir_ / "sortie.tutelleNOBODY");
  }
  // A run still going on holds its folder locked.
  int lock = ::open((dir_ / "sortie.tutelleLOCKED").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  auto listing = [this] {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
      const auto rel = fs::relative(it->path(), dir_).string();
      if (rel.rfind("wks", 0) == 0 || rel.rfind("dest", 0) == 0) continue;
      files[rel] = it->is_symlink()        ? "-> " + fs::read_symlink(it->path()).string()
                   : it->is_regular_file() ? read_bytes(it->path())
                                           : "(dossier)";
    }
    return files;
  };
  auto before = listing();
  auto r = open_program((dir_ / "dest" / "arhssr.zip").string());
  close(lock);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  for (const auto& n : ours) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  auto after = listing();
  for (auto it = before.begin(); it != before.end();) {
    bool removed = false;
    for (const auto& n : ours) removed = removed || it->first.rfind(n, 0) == 0;
    it = removed ? before.erase(it) : std::next(it);
  }
  for (auto it = after.begin(); it != after.end();)
    it = it->first.rfind("sortie/", 0) == 0 || it->first == "sortie" ? after.erase(it) : std::next(it);
  EXPECT_EQ(after, before);
  for (const auto& n : kept) EXPECT_TRUE(fs::is_symlink(dir_ / n) || fs::exists(dir_ / n)) << n;
}

// Watched at every system call, an opening never lets a decrypted byte be
// readable by anyone but its owner: the work folder is 0700 and every file
// in it 0600 from its creation. Cut short, it leaves that folder behind,
// which the next opening removes before giving the four files.
TEST_F(Tutelle, InterruptedOpeningLeavesNothingReadableAndIsCleanedUp) {
  if (!tutelle_test::tracing_allowed()) GTEST_SKIP() << "ptrace is not allowed here";
  make_export(0);
  std::string seen;
  bool inner_written = false;
  auto watch = [&] {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const auto rel = fs::relative(it->path(), dir_).string();
      if (rel.rfind("sortie", 0) != 0) {
        it.disable_recursion_pending();
        continue;
      }
      struct stat st {};
      if (lstat(it->path().c_str(), &st) != 0) continue;
      const unsigned mode = st.st_mode & 07777, wanted = S_ISDIR(st.st_mode) ? 0700 : 0600;
      if ((S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && mode == wanted) {
        if (it->path().filename() == "arhssr.zip" && st.st_size > 0) inner_written = true;
        continue;
      }
      char text[16];
      std::snprintf(text, sizeof text, " %04o", mode);
      if (seen.empty()) seen = rel + text;
    }
    return !inner_written;  // killed once the decrypted archive is on disk
  };
  tutelle_test::ProgramOptions options;
  options.at_each_syscall = watch;
  auto cut = open_program((dir_ / "dest" / "arhssr.zip").string(), options);
  EXPECT_TRUE(cut.stopped_by_test);
  EXPECT_TRUE(inner_written);
  EXPECT_EQ(seen, "") << "readable by others";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind("sortie.tutelle", 0) == 0) left.push_back(e.path().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(fs::exists(fs::path(left[0]) / ".travail" / "arhssr.zip"));

  // The next opening, watched to its end.
  inner_written = false;
  options.at_each_syscall = [&] {
    watch();
    return true;
  };
  auto r = open_program((dir_ / "dest" / "arhssr.zip").string(), options);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(seen, "") << "readable by others";
  EXPECT_FALSE(fs::exists(left[0]));
  for (const auto& [name, bytes] : files_) EXPECT_EQ(read_bytes(dir_ / "sortie" / name), bytes) << name;
  expect_no_leftovers();
}

}  // namespace
