// The authority's tool on exports made as the front end makes them: first
// archive through the zip component, encryption through libebcrypt.so loaded
// by name, key file, then the archive sent (one archive, or split volumes).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "crclavix/crc16.h"
#include "ebcrypt/client.h"
#include "tutelle/tutelle.h"
#include "zipper/zipper.h"

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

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

  // The export as the front end makes it; volume 0 = one archive.
  void make_export(std::uint64_t volume, const std::string& pub_key = "pub.key", bool tamper_sealed = false) {
    const fs::path w = dir_ / "wks";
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

    auto client = ebcrypt::Client::load(PMSI_PROGRAM_DIR);
    ASSERT_TRUE(client) << client.error();
    const std::string key = "1234567801234567801234567801234567801234";
    ASSERT_EQ(
        client->encrypt_file(60, 3, key, "", (w / "arhssr.zip").string(), (w / "arhssr.zip.crypt").string()),
        0);
    if (tamper_sealed) {
      std::string s = read_bytes(w / "arhssr.zip.crypt");
      s[100] = static_cast<char>(s[100] ^ 0x40);
      write_bytes(w / "arhssr.zip.crypt", s);
    }
    std::string text = tutelle::lire_prefixe(read_bytes(root_ / pub_key)), sealed_key;
    ASSERT_EQ(client->encrypt_text(0, text, key, sealed_key), 0);
    write_bytes(w / "aleat.sym.cle.crypt", tutelle::prefixer_longueur(sealed_key) + "\r\n");

    zipper::Zipper sent;
    sent.set_compression_level(0);
    sent.set_spanning_mode(2);
    sent.set_files_to_process((w / "arhssr.zip.crypt").string() + "\r" +
                              (w / "aleat.sym.cle.crypt").string());
    sent.set_zip_filename((dir_ / "dest" / "arhssr.zip").string());
    sent.set_volume_size(volume);
    ASSERT_EQ(sent.add(), 0);
  }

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

TEST_F(Tutelle, UsageErrors) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"lire"},
           {"cles", "--prive", "a"},
           {"cles", "--prive", "a", "--pub"},
           {"cles", "--prive", "a", "--pub", "b", "--bits", "deux"},
           {"ouvrir", "--prive", "a", "--archive", "b"},
           {"ouvrir", "--prive", "a", "--archive", "b", "--sortie", "c", "--force"}}) {
    Outcome r = tutelle_run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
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
  EXPECT_EQ(tutelle::prefixer_longueur("123456789012"), "00000012123456789012");
  EXPECT_EQ(tutelle::lire_prefixe("00000010abc"), "abc");
  EXPECT_EQ(tutelle::lire_prefixe("0000000xabc"), "");
  const std::string good = read_bytes(root_ / "pub.key");
  std::string altered = good;
  altered[20] = static_cast<char>(altered[20] ^ 1);
  EXPECT_FALSE(tutelle::read_pub_key_file(altered));
  EXPECT_FALSE(tutelle::read_pub_key_file("abcd"));
  std::string huge = tutelle::pub_key_file(tutelle::lire_prefixe(good) + std::string(33000, '\n'));
  EXPECT_FALSE(tutelle::read_pub_key_file(huge));
  // A private key never travels, even in a pub.key with a correct check value.
  auto with_private = tutelle::read_pub_key_file(tutelle::pub_key_file(read_bytes(root_ / "prive.pem")));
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
    EXPECT_NE(r.out.find("Scellement du fichier de RHA : conforme"), std::string::npos);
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
      {"archive altered", "CRC incorrect"},       {"encrypted archive altered", "Données chiffrées altérées"},
      {"wrong private key", "ne correspond pas"}, {"seal mismatch", "scellement"},
      {"output not empty", "n'est pas vide"},     {"missing segment", "segment manquant : "},
      {"no archive", "archive introuvable"},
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
    make_export(100000, "pub.key", what == "encrypted archive altered");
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
    Outcome r = open((dir_ / "dest" / "arhssr.zip").string(),
                     what == "wrong private key" ? "autre.pem" : "prive.pem");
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

}  // namespace
