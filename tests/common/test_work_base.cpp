#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/work_base.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pmsi {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

// Root may write anywhere: run as root, the cases run as "nobody", in folders
// given to it.
constexpr uid_t kNobody = 65534;
bool as_root() { return ::geteuid() == 0; }
uid_t user() { return as_root() ? kNobody : ::geteuid(); }

// A folder the user of the cases may write in.
fs::path users_folder(const fs::path& p) {
  fs::create_directories(p);
  if (as_root() && ::chown(p.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << p;
  return p;
}

// A folder the user of the cases may read but not write in.
fs::path read_only_folder(const fs::path& p) {
  fs::create_directories(p);
  if (!as_root()) fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove);
  return p;
}

struct Outcome {
  bool ok = false;
  std::string text;  // the working base, or the error's message
};

// work_base(program_dir) in a child process with these variables set
// (nullopt: unset), as the cases' user.
Outcome work_base_in_child(const std::string& program_dir,
                           const std::map<std::string, std::optional<std::string>>& variables) {
  int fd[2];
  if (::pipe(fd) != 0) return {false, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fd[0]);
    for (const auto& [name, value] : variables)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    if (as_root() && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                      ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(2);
    auto base = work_base(program_dir);
    const std::string said = (base ? "1" : "0") + (base ? *base : base.error());
    ssize_t ignored = ::write(fd[1], said.data(), said.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fd[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (said.empty()) return {false, "the child said nothing, status " + std::to_string(status)};
  return {said[0] == '1', said.substr(1)};
}

TEST(WorkBase, IsTheVariableTheProgramFolderOrTheUsersOwn) {
  test::TempDir dir("work_base");
  fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  const fs::path root = dir.path();
  const std::string writable = users_folder(root / "prog_rw").string();
  const std::string read_only = read_only_folder(root / "prog_ro").string();
  users_folder(root / "shared");
  const fs::path home = users_folder(root / "home");
  test::write_bytes(root / "a_file", "x");
  users_folder(root / "file_there");
  test::write_bytes(root / "file_there" / "pmsi-ssr", "x");
  if (as_root()) {
    // The user's folder already there, but made by another user (root).
    users_folder(root / "others");
    fs::create_directory(root / "others" / "pmsi-ssr");
  }
  read_only_folder(root / "locked");

  const std::optional<std::string> unset;
  struct Case {
    const char* what;
    std::string program_dir;
    std::optional<std::string> variable, xdg;
    bool ok;
    std::string text;  // the working base, or the error
    bool own = false;  // a folder of the user's, 0700
  } cases[] = {
      {"the variable, a folder created when missing", read_only, (root / "shared" / "base").string(), unset,
       true, (root / "shared" / "base").string()},
      {"the variable naming a file", writable, (root / "a_file").string(), unset, false,
       "Dossier de travail inutilisable : " + (root / "a_file").string() + " n'est pas un dossier."},
      {"an empty variable, the program folder writable: as given", writable + "/", "", unset, true,
       writable + "/"},
      {"the program folder read-only: XDG_DATA_HOME's, created with its parents", read_only, unset,
       (home / "xdg" / "data").string(), true, (home / "xdg" / "data" / "pmsi-ssr").string(), true},
      {"without XDG_DATA_HOME: ~/.local/share's", read_only, unset, unset, true,
       (home / ".local" / "share" / "pmsi-ssr").string(), true},
      {"a relative XDG_DATA_HOME does not count", read_only, unset, "relative/data", true,
       (home / ".local" / "share" / "pmsi-ssr").string(), true},
      {"the user's folder is a file", read_only, unset, (root / "file_there").string(), false,
       "Dossier de travail inutilisable : " + (root / "file_there" / "pmsi-ssr").string() +
           " n'est pas un dossier."},
      {"the user's folder cannot be created", read_only, unset, (root / "locked").string(), false,
       "Impossible de créer " + (root / "locked" / "pmsi-ssr").string() + " : permission refusée"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = work_base_in_child(
        c.program_dir, {{kWorkBaseVariable, c.variable}, {"XDG_DATA_HOME", c.xdg}, {"HOME", home.string()}});
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.text, c.text);
    if (!o.ok || !c.ok) continue;
    struct stat st {};
    ASSERT_EQ(::stat(o.text.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    if (c.own) {
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_EQ(st.st_uid, user());
      // Found again as it was, the second time.
      Outcome again = work_base_in_child(
          c.program_dir,
          {{kWorkBaseVariable, c.variable}, {"XDG_DATA_HOME", c.xdg}, {"HOME", home.string()}});
      EXPECT_TRUE(again.ok && again.text == o.text) << again.text;
    }
  }
  // Read-only for others: a folder of the program's is never written in.
  EXPECT_TRUE(fs::is_empty(read_only));

  if (as_root()) {
    Outcome o = work_base_in_child(
        read_only,
        {{kWorkBaseVariable, unset}, {"XDG_DATA_HOME", (root / "others").string()}, {"HOME", home.string()}});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "Dossier de travail inutilisable : " + (root / "others" / "pmsi-ssr").string() +
                          " appartient à un autre utilisateur.");
  }
}

// A program has no one to tell: a folder named but unusable stays its
// working base, where its writes fail, rather than its own folder.
TEST(WorkBase, AProgramKeepsTheFolderNamedEvenUnusable) {
  test::TempDir dir("work_base");
  test::write_bytes(dir.path() / "a_file", "x");
  ::setenv(kWorkBaseVariable, dir.file("a_file").c_str(), 1);
  EXPECT_EQ(work_base_or(dir.str()), dir.file("a_file"));
  ::unsetenv(kWorkBaseVariable);
  EXPECT_EQ(work_base_or(dir.str()), dir.str());
}

#else

TEST(WorkBase, IsTheProgramFolderUnlessTheVariableNamesAnother) {
  ::_putenv_s(kWorkBaseVariable, "");
  EXPECT_EQ(*work_base("C:\\PMSI"), "C:\\PMSI");
  test::TempDir dir("work_base");
  ::_putenv_s(kWorkBaseVariable, dir.file("commun").c_str());
  auto base = work_base("C:\\PMSI");
  ::_putenv_s(kWorkBaseVariable, "");
  ASSERT_TRUE(base) << base.error();
  EXPECT_EQ(*base, dir.file("commun"));
  EXPECT_TRUE(fs::is_directory(*base));
}

#endif

#ifndef _WIN32
// The working folder takes the base's access whatever the mask (a group's
// folder stays writable by the group); a base or wks that anyone may write
// in is refused, sticky or not, before wks is made.
TEST(WorkDir, MadeWithTheBasesAccessOrRefused) {
  const std::string open_to_all = " est modifiable par tous les utilisateurs, qui pourraient y détourner les "
                                  "écritures des programmes ; il doit être réservé à son propriétaire ou à son "
                                  "groupe.";
  struct Case {
    unsigned base, existing_wks;  // existing_wks 0: none
    unsigned wks;                 // 0: refused
    bool wks_named;               // the refusal names wks, else the base
  } cases[] = {{0700, 0, 0700, false},   {0755, 0, 0755, false},     {02770, 0, 02770, false},
               {0777, 0, 0, false},      {01777, 0, 0, false},       {0755, 0777, 0, true},
               {0755, 01777, 0, true},   {0750, 0700, 0700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.existing_wks));
    test::TempDir dir("work_dir");
    const fs::path base = dir.path() / "base", wks = base / "wks";
    fs::create_directory(base);
    ASSERT_EQ(::chmod(base.c_str(), c.base), 0);
    if (c.existing_wks) {
      fs::create_directory(wks);
      ASSERT_EQ(::chmod(wks.c_str(), c.existing_wks), 0);
    }
    const mode_t mask = ::umask(077);
    Status st = make_work_dir(base.string(), wks.string());
    ::umask(mask);
    if (c.wks == 0) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), "Dossier de travail inutilisable : " + (c.wks_named ? wks : base).string() + open_to_all);
      if (!c.existing_wks) {
        EXPECT_FALSE(fs::exists(wks));
      }
      continue;
    }
    ASSERT_TRUE(st) << st.error();
    struct stat made {};
    ASSERT_EQ(::stat(wks.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.wks);
  }
}
#endif

}  // namespace
}  // namespace pmsi
