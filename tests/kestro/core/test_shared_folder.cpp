// A working folder shared by a team (PMSI_TRAVAIL, a folder of their group):
// the members launch in turn, nobody outside the group reads the results,
// and no member can make another's launch write outside the folder. These
// tests act as real users of one group: run as root (as CI is), they create
// the users they need; run as another user they skip, having no one else to
// act as.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "cli_run.h"
#include "common/work_base.h"

namespace kestro::test {
namespace {

constexpr char kGroup[] = "pmsitequipe";

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user, created when missing (as a member of kGroup, or in a group of
// their own). Test processes may create the same users at once: the tools
// refuse while another holds the user database, so each try looks again.
std::optional<User> team_user(const std::string& name, bool member) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (const passwd* pw = ::getpwnam(name.c_str())) return User{name, pw->pw_uid, pw->pw_gid};
    const std::string quiet = " >/dev/null 2>&1";
    (void)std::system(("groupadd -f " + std::string(kGroup) + quiet).c_str());
    const std::string group = member ? "-N -g " + std::string(kGroup) : "-U";
    (void)std::system(("useradd -M -s /usr/sbin/nologin " + group + " " + name + quiet).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to create the team's users and act as each of them";
    auto a = team_user("pmsitmembre1", true), b = team_user("pmsitmembre2", true),
         c = team_user("pmsitautre", false);
    ASSERT_TRUE(a && b && c) << "useradd failed";
    first_ = *a, second_ = *b, outsider_ = *c;
    const group* g = ::getgrnam(kGroup);
    ASSERT_NE(g, nullptr);
    group_ = g->gr_gid;
    // The folder as the guide has an administrator make it.
    fs::create_directory(base_);
    ASSERT_EQ(::chown(base_.c_str(), 0, group_), 0);
    ASSERT_EQ(::chmod(base_.c_str(), 02770), 0);
    fs::permissions(scratch_.path(), fs::perms::all);
    fs::create_directories(prog_.data());
    rhs_ = prog_.data() / "rhs.txt";
    ano_ = prog_.data() / "anohosp.txt";
    ASSERT_TRUE(generate_rhs(prog_, rhs_));
    ASSERT_EQ(run_tool(prog_, "chaingen",
                       {"--seed", "7", "--rhs", rhs_.string(), "--ano-hosp", ano_.string(), "--hosp-pmsi",
                        (prog_.data() / "hosppmsi.txt").string()}),
              0);
  }

  // A command as that user (with their groups, and the mask of a Debian
  // session), its output and error captured.
  CliRun run_as(const User& u, const std::vector<std::string>& words) {
    const std::string out = (scratch_.path() / "out").string(), err = (scratch_.path() / "err").string();
    fs::remove(out);
    fs::remove(err);
    CommandLine cmd;
    for (const std::string& w :
         {std::string("/bin/sh"), std::string("-c"),
          std::string("umask 022; out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\""), std::string("sh"),
          out, err, std::string("setpriv"), "--reuid=" + std::to_string(u.uid), "--regid=" + std::to_string(u.gid),
          std::string("--init-groups"), std::string("env"),
          std::string(pmsi::kWorkBaseVariable) + "=" + base_.string()})
      cmd.parts.push_back({w, false});
    for (const auto& w : words) cmd.parts.push_back({w, false});
    auto r = system_processes().run_and_wait(cmd, nullptr, {});
    CliRun run;
    run.status = r ? *r : -1;
    run.out = read_bytes(out);
    run.err = read_bytes(err);
    return run;
  }

  CliRun launch(const User& u) {
    return run_as(u, {(prog_.path() / "kestro-cli").string(), "lancer", "--rhs", rhs_.string(), "--ano-hosp",
                      ano_.string(), "--semestre", "1", "--annee", "2003"});
  }

  // A folder of the user's own, outside the shared folder, with a file in it.
  fs::path victims_folder(const User& u) {
    const fs::path home = scratch_.path() / ("home_" + u.name);
    fs::create_directory(home);
    write_bytes(home / "notes.txt", "mes notes\n");
    for (const fs::path& p : {home, home / "notes.txt"})
      EXPECT_EQ(::chown(p.c_str(), u.uid, u.gid), 0);
    return home;
  }

  pmsi::test::TempDir scratch_{"kestro_team"};
  fs::path base_ = scratch_.path() / "equipe";
  ProgramDir prog_;
  fs::path rhs_, ano_;
  User first_, second_, outsider_;
  gid_t group_ = 0;
};

// With the mask of a Debian session (022), the second member replaces the
// first's results; every file is the group's, none is readable by others.
TEST_F(SharedFolder, TwoMembersLaunchInTurn) {
  const CliRun one = launch(first_);
  ASSERT_EQ(one.status, 0) << one.err;
  const fs::path w = base_ / "wks";
  const std::string rha = read_bytes(w / "rhs.rha");
  ASSERT_FALSE(rha.empty());
  const CliRun two = launch(second_);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(read_bytes(w / "rhs.rha"), rha);

  struct stat st {};
  ASSERT_EQ(::stat(w.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(st.st_gid, group_);
  ASSERT_EQ(::stat((w / "rhs.rha").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, second_.uid);
  for (const auto& e : fs::recursive_directory_iterator(base_)) {
    SCOPED_TRACE(e.path().string());
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07, 0u);
    EXPECT_EQ(st.st_gid, group_);
  }
  // The one outside the group reads nothing; a member reads all.
  const std::vector<std::string> read_rha = {"cat", (w / "rhs.rha").string()};
  EXPECT_NE(run_as(outsider_, read_rha).status, 0);
  EXPECT_EQ(run_as(first_, read_rha).out, rha);
}

struct Planted {
  const char* name;      // in the working base
  const char* refusal;   // empty: the launch succeeds, and writes its own file there
};

class PlantedLink : public SharedFolder, public ::testing::WithParamInterface<Planted> {};

// A member plants a link to the victim's file under a name that the victim's
// launch writes: the victim's file stays as it was.
TEST_P(PlantedLink, TheVictimsFileStaysAsItWas) {
  const Planted& p = GetParam();
  const fs::path home = victims_folder(first_), target = home / "notes.txt", absent = home / "nouveau";
  const fs::path name = base_ / p.name;
  const bool lock = std::string(p.name) == "wks/traitement.lck";
  ASSERT_EQ(run_as(second_, {"sh", "-c", "mkdir -p -m 2770 \"$1\" && ln -s \"$2\" \"$3\"", "sh", (base_ / "wks").string(),
                             (lock ? absent : target).string(), name.string()})
                .status,
            0);
  const CliRun r = launch(first_);
  EXPECT_EQ(read_bytes(target), "mes notes\n");
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_EQ(names_in(home), std::vector<std::string>{"notes.txt"});
  struct stat st {};
  if (*p.refusal == '\0') {
    EXPECT_EQ(r.status, 0) << r.err;
    // The launch's own file, unless it renamed it at its end.
    if (::lstat(name.c_str(), &st) == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, first_.uid);
    }
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(p.refusal), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedLink,
    ::testing::Values(Planted{"wks/rhs.log", ""}, Planted{"wks/rhs.rha", ""}, Planted{"fich1.ssp", ""},
                      Planted{"wks/$$$in.srt", ""}, Planted{"wks/etape1.log", ""},
                      Planted{"wks/traitement.lck", "traitement.lck : le fichier est un lien symbolique"}),
    [](const ::testing::TestParamInfo<Planted>& planted) {
      std::string n;
      for (const char* c = planted.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
      return n;
    });

// The working folder itself, a member's link to the victim's folder.
TEST_F(SharedFolder, AnotherMembersLinkAsTheWorkingFolderIsRefused) {
  const fs::path home = victims_folder(first_);
  ASSERT_EQ(run_as(second_, {"ln", "-s", home.string(), (base_ / "wks").string()}).status, 0);
  const CliRun r = launch(first_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Dossier de travail inutilisable : " + (base_ / "wks").string() +
                       " est un lien symbolique qui appartient à un autre utilisateur, qui choisirait ainsi où "
                       "écrivent les programmes.\n");
  EXPECT_EQ(names_in(home), std::vector<std::string>{"notes.txt"});
}

// A folder that anyone may write in, sticky or not, is refused before
// anything is written; one that this user may not write in is said so, and
// why.
TEST_F(SharedFolder, AnUnsafeOrReadOnlyFolderIsRefusedWithItsReason) {
  struct Case {
    unsigned mode;
    std::string said;
  } cases[] = {
      {0777, "Dossier de travail inutilisable : " + base_.string() +
                 " est modifiable par tous les utilisateurs, qui pourraient y détourner les écritures des "
                 "programmes ; il doit être réservé à son propriétaire ou à son groupe.\n"},
      {01777, "Dossier de travail inutilisable : " + base_.string() +
                  " est modifiable par tous les utilisateurs, qui pourraient y détourner les écritures des "
                  "programmes ; il doit être réservé à son propriétaire ou à son groupe.\n"},
      {02750, "Impossible de créer le dossier de travail " + (base_ / "wks").string() +
                  " : permission refusée.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(base_.c_str(), c.mode), 0);
    const CliRun r = launch(first_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.said);
    EXPECT_TRUE(fs::is_empty(base_));
  }
}

}  // namespace
}  // namespace kestro::test
#endif
