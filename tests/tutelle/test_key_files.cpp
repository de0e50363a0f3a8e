// The authority's private key on disk, as `tutelle cles` writes it, watched
// by another process at every moment of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using pmsi::test::read_bytes;

const std::string kProgram = std::string(PMSI_PROGRAM_DIR) + "/tutelle";

using pmsi::test::TempDir;

// Every entry of the folder that holds the private key (the key, and any
// temporary of it) is a plain file of mode 0600, at every system call the
// program makes, whatever the umask it was started with.
TEST(TutelleKeys, PrivateKeyIsNeverReadableByOthers) {
  if (!tutelle_test::tracing_allowed()) GTEST_SKIP() << "ptrace is not allowed here";
  TempDir root;
  const fs::path keys = root.path() / "clef";
  fs::create_directories(keys);
  const std::string priv = (keys / "prive.pem").string(), pub = (root.path() / "pub.key").string();
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    std::string seen;
    long stops = 0;
    tutelle_test::ProgramOptions options;
    options.umask = mask;
    options.at_each_syscall = [&] {
      ++stops;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(keys, ec)) {
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0) continue;  // renamed meanwhile
        if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600) {
          char mode[8];
          std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
          if (seen.empty()) seen = e.path().filename().string() + " " + mode;
        }
      }
      return true;
    };
    auto r = tutelle_test::run_program(
        kProgram, {"cles", "--prive", priv, "--pub", pub, "--bits", "2048", "--force"}, options);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(stops, 10);
    EXPECT_EQ(seen, "") << "a file of the key's folder was seen with another mode";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(keys)) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(read_bytes(priv).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  }
}

// A key file or pub.key that is a symbolic link is refused, whether the link
// leads somewhere or nowhere: nothing is written, the link stays a link.
TEST(TutelleKeys, SymbolicLinkTargetsAreRefused) {
  struct Case {
    const char* what;
    bool link_private;
    bool dangling;
  };
  for (const Case c :
       {Case{"private key through a link", true, false}, Case{"pub.key through a link", false, false},
        Case{"private key through a dangling link", true, true}}) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const fs::path victim = root.path() / "victime.txt", priv = root.path() / "prive.pem",
                   pub = root.path() / "pub.key";
    if (!c.dangling) std::ofstream(victim, std::ios::binary) << "contenu d'origine";
    fs::create_symlink(victim, c.link_private ? priv : pub);
    auto r = tutelle_test::run_program(
        kProgram, {"cles", "--prive", priv.string(), "--pub", pub.string(), "--bits", "2048", "--force"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string link = (c.link_private ? priv : pub).string();
    EXPECT_EQ(r.err, "tutelle : erreur : le fichier " + link + " est un lien symbolique : refusé\n");
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(victim));
    } else {
      EXPECT_EQ(read_bytes(victim), "contenu d'origine");
    }
    EXPECT_FALSE(fs::exists(c.link_private ? pub : priv));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root.path())) ++entries;
    EXPECT_EQ(entries, c.dangling ? 1u : 2u);
  }
}

}  // namespace
