// An update stopped by a kill while its files are put in place: the next
// update takes it back before anything else, to the files as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support.h"
#include "updater/archive.h"

namespace pmsi::updater {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

struct Product {
  test::TempDir dir;
  std::string p = dir.file("prod");
  Product() {
    test::write_bytes(p + "/prog", "old program");
    ::chmod((p + "/prog").c_str(), 0751);
    test::write_bytes(p + "/Doc/aide.txt", "old help");
    ::chmod((p + "/Doc/aide.txt").c_str(), 0604);
    test::write_bytes(p + "/lib.so", "old lib");
    test::write_bytes(p + "/garde.txt", "untouched");
    // A folder of the product's own that bears a staging folder's name.
    test::write_bytes(p + "/.maj0/mine.txt", "not a staging folder");
    test::make_zip(dir.file("maj.cmp"), {{"prog", "new program", ZipEntry::file, 0755},
                                         {"doc/aide.txt", "new help"},
                                         {"doc/nouveau/guide.txt", "guide"},
                                         {"tab/t1.tab", "table"},
                                         {"vide/", "", ZipEntry::folder},
                                         {"lib.so", "lib of maj.cmp"}});
    // Into the same folder, after maj.cmp: replaces what maj.cmp put there.
    test::make_zip(dir.file("dll.cmp"), {{"x/LIB.SO", "lib of dll.cmp"}, {"libdeux.so", "deux"}});
  }
  std::map<std::string, std::string> snapshot() const { return test::snapshot(p, true); }

  // Runs the update in a child process that is killed at its step'th commit
  // step (0: once the journal is on disk; k: after the k'th rename). False
  // when the commit ended before that step.
  bool update_killed_at(int step) const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int seen = 0;
      Staging staging({}, [&] {
        if (seen++ == step) ::raise(SIGKILL);
      });
      bool ok = staging.plan(dir.file("maj.cmp"), p, Layout::keep_folders).ok() &&
                staging.plan(dir.file("dll.cmp"), p, Layout::flat).ok() && staging.stage().ok() &&
                staging.commit().ok();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
};

// Every point of the commit, from the journal written to the last rename
// done (the journal not yet saying the commit is whole).
TEST(Interrupted, EveryKillPointIsRolledBackToTheOldVersion) {
  int points = 0;
  for (int step = 0;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    Product prod;
    const auto before = prod.snapshot();
    if (!prod.update_killed_at(step)) break;
    ++points;
    ASSERT_NE(prod.snapshot(), before);  // something was left

    Recovery r = recover_interrupted(prod.p);

    EXPECT_TRUE(r.rolled_back);
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(prod.snapshot(), before);
    // A second run finds nothing left to do.
    r = recover_interrupted(prod.p);
    EXPECT_FALSE(r.rolled_back);
    EXPECT_EQ(prod.snapshot(), before);
  }
  // The journal, then 4 files replaced (two renames each) and 3 added.
  EXPECT_EQ(points, 12);
}

// Stopped while the files were written aside: the product was never touched;
// the staging folder goes, without a word.
TEST(Interrupted, StagingFolderOfAnUpdateStoppedBeforeItsCommitIsRemoved) {
  Product prod;
  const auto before = prod.snapshot();
  const pid_t pid = ::fork();
  if (pid == 0) {
    Staging staging;
    if (staging.plan(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders).ok() && staging.stage().ok())
      ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(test::exists(prod.p + "/.maj1/journal"));

  Recovery r = recover_interrupted(prod.p);

  EXPECT_FALSE(r.rolled_back);
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(prod.snapshot(), before);
}

// A journal cut short is never acted on: the folder stays as the kill left
// it, and the update stops there.
TEST(Interrupted, ADamagedJournalStopsTheRecoveryWithoutTouchingAnything) {
  Product prod;
  ASSERT_TRUE(prod.update_killed_at(3));
  const std::string journal = prod.p + "/.maj1/journal";
  test::write_bytes(journal, test::read_bytes(journal).substr(0, 40));
  const auto killed = prod.snapshot();

  Recovery r = recover_interrupted(prod.p);

  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->name, ".maj1");
  EXPECT_EQ(r.failure->reason, "journal de mise à jour illisible");
  EXPECT_FALSE(r.rolled_back);
  EXPECT_EQ(prod.snapshot(), killed);
}

// Another Setup (of another user, whom the lock of one instance per user
// does not stop) is writing there: its staging folder is not taken back.
TEST(Interrupted, TheStagingFolderOfAnUpdateUnderWayIsLeftAlone) {
  Product prod;
  Staging staging;
  ASSERT_TRUE(staging.plan(prod.dir.file("maj.cmp"), prod.p, Layout::keep_folders).ok());
  ASSERT_TRUE(staging.stage().ok());
  const auto during = prod.snapshot();

  Recovery r = recover_interrupted(prod.p);

  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->name, ".maj1");
  EXPECT_EQ(r.failure->reason, "une autre mise à jour est en cours dans ce dossier");
  EXPECT_EQ(prod.snapshot(), during);
  EXPECT_TRUE(staging.commit().ok());
  EXPECT_EQ(test::read_bytes(prod.p + "/prog"), "new program");
}

}  // namespace
}  // namespace pmsi::updater
