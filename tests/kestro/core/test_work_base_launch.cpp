// kestro-cli lancer for a user who may not write in the program directory (a
// system install): the results go to the user's own folder, the same files
// as a launch in a program directory the user may write in.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "cli_run.h"
#include "common/work_base.h"

namespace kestro::test {
namespace {

// Root writes anywhere: run as root, the launch runs as "nobody".
constexpr uid_t kNobody = 65534;
bool as_root() { return ::geteuid() == 0; }

void give_to_user(const fs::path& p) {
  if (as_root() && ::chown(p.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << p;
}

// The program directory read-only for the time of the test (as root it is
// root's already, and the launch runs as another user).
class ReadOnly {
 public:
  explicit ReadOnly(const ProgramDir& prog) : dirs_{prog.path(), prog.wks()} {
    if (!as_root())
      for (const auto& d : dirs_)
        fs::permissions(d, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
  }
  ~ReadOnly() {
    if (!as_root())
      for (const auto& d : dirs_) fs::permissions(d, fs::perms::owner_write, fs::perm_options::add);
  }

 private:
  std::vector<fs::path> dirs_;
};

// kestro-cli of prog as that user, with `data_home` for XDG_DATA_HOME and
// HOME and no working base in the environment.
CliRun run_as_user(const ProgramDir& prog, const fs::path& data_home, const std::vector<std::string>& words) {
  pmsi::test::TempDir capture("kestro_user_run");
  give_to_user(capture.path());
  const std::string out = capture.file("out"), err = capture.file("err");
  CommandLine cmd;
  for (const char* w : {"/bin/sh", "-c", "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"", "sh"})
    cmd.parts.push_back({w, false});
  cmd.parts.push_back({out, false});
  cmd.parts.push_back({err, false});
  if (as_root())
    for (const char* w : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
      cmd.parts.push_back({w, false});
  for (const std::string& w : {std::string("env"), std::string("-u"), std::string(pmsi::kWorkBaseVariable),
                               "XDG_DATA_HOME=" + data_home.string(), "HOME=" + data_home.string(),
                               (prog.path() / "kestro-cli").string()})
    cmd.parts.push_back({w, false});
  for (const auto& w : words) cmd.parts.push_back({w, false});
  auto r = system_processes().run_and_wait(cmd, nullptr, {});
  CliRun run;
  run.status = r ? *r : -1;
  run.out = read_bytes(out);
  run.err = read_bytes(err);
  return run;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A file of a launch as another launch's would read: its working folder's
// name replaced, and the figures that change from run to run (the minute of
// the run, the sort's durations) blanked.
std::string comparable(std::string text, const std::string& w, const std::string& as) {
  replace_all(text, w, as);
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    for (const char* label : {"Date de traitement : ",
                              "   Dur\xe9"
                              "e "})
      if (line.rfind(label, 0) == 0) line = std::string(label) + "#";
    out += line;
    if (!lines.eof()) out += '\n';
  }
  return out;
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& n : names_in(dir)) files[n] = read_bytes(dir / n);
  return files;
}

TEST(WorkBaseLaunch, AReadOnlyProgramDirectoryLaunchesIntoTheUsersFolder) {
  ProgramDir writable, read_only;
  // One set of inputs for both launches: their reports name the same files.
  const fs::path data = writable.data() / "donnees";
  fs::create_directories(data);
  const fs::path rhs = data / "rhs.2003.txt", ano = data / "anohosp.txt";
  ASSERT_TRUE(generate_rhs(writable, rhs));
  ASSERT_EQ(run_tool(writable, "chaingen",
                     {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--hosp-pmsi",
                      (data / "hosppmsi.txt").string(), "--repeat-admin", "2"}),
            0);
  const std::vector<std::string> words = {"lancer",     "--rhs", rhs.string(), "--ano-hosp", ano.string(),
                                          "--semestre", "1",     "--annee",    "2003"};
  ::unsetenv(pmsi::kWorkBaseVariable);
  CliRun in_program_dir = run_binary(writable, words);
  ASSERT_EQ(in_program_dir.status, 0) << in_program_dir.err;

  pmsi::test::TempDir home("kestro_home");
  give_to_user(home.path());
  const fs::path data_home = home.path() / "donnees perso";
  const fs::path base = data_home / "pmsi-ssr", w = base / "wks";
  const auto installed = names_in(read_only.path());
  std::vector<std::string> verbose = words;
  verbose.push_back("--verbeux");
  CliRun r;
  {
    ReadOnly locked(read_only);
    r = run_as_user(read_only, data_home, verbose);
  }
  ASSERT_EQ(r.status, 0) << r.err;

  // Said first, on its own line.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "Dossier de travail : " + w.string() + "\n");
  EXPECT_EQ(r.out, comparable(in_program_dir.out, writable.wks().string(), w.string()));
  const auto expected = files_in(writable.wks()), actual = files_in(w);
  EXPECT_EQ(names_in(w), names_in(writable.wks()));
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    auto a = actual.find(name);
    ASSERT_NE(a, actual.end());
    EXPECT_EQ(comparable(a->second, w.string(), w.string()),
              comparable(bytes, writable.wks().string(), w.string()));
  }
  // The job files beside wks, as in the program directory.
  EXPECT_TRUE(fs::exists(base / "fich1.ssp"));
  EXPECT_TRUE(fs::exists(writable.path() / "fich1.ssp"));
  // The user's own folder, and nothing written in the program directory.
  struct stat st {};
  ASSERT_EQ(::stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, as_root() ? kNobody : ::geteuid());
  EXPECT_EQ(names_in(read_only.path()), installed);
  EXPECT_TRUE(fs::is_empty(read_only.wks()));
}

// A working base that cannot be had refuses the launch with its reason,
// before anything is written.
TEST(WorkBaseLaunch, AnUnusableWorkingBaseRefusesTheLaunch) {
  ProgramDir prog;
  pmsi::test::TempDir home("kestro_home");
  give_to_user(home.path());
  write_bytes(home.path() / "pmsi-ssr", "pas un dossier");
  CliRun r;
  {
    ReadOnly locked(prog);
    r = run_as_user(prog, home.path(),
                    {"lancer", "--rhs", "absent.txt", "--semestre", "1", "--annee", "2003", "--sans-chainage",
                     "--verbeux"});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Dossier de travail inutilisable : " + (home.path() / "pmsi-ssr").string() +
                       " n'est pas un dossier.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_empty(prog.wks()));
}

}  // namespace
}  // namespace kestro::test
#endif
