// Every program of the build asked for --help and --version: the usage or
// the version line on standard output, nothing on standard error, status 0.
// The programs with a fixed argument list keep their own handling of any
// other words. POSIX: the process layer hands over the programs' lines there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process.h"
#include "test_support/program_dir.h"

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string path;
};

// HV_PROGRAMS: "name=path|name=path|..." for every program this build has.
std::vector<Program> programs() {
  std::vector<Program> list;
  std::string all = HV_PROGRAMS;
  for (std::size_t from = 0; from <= all.size();) {
    std::size_t end = all.find('|', from);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(from, end - from);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) list.push_back({item.substr(0, eq), item.substr(eq + 1)});
    from = end + 1;
  }
  return list;
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome run(const std::string& path, const std::vector<std::string>& words, const fs::path& dir) {
  pmsi::CommandLine cmd;
  cmd.parts.push_back({path, false});
  for (const auto& w : words) cmd.parts.push_back({w, false});
  Outcome o;
  pmsi::RunOptions options;
  options.working_dir = dir.string();
  // A program that took the words for a run, or opened a window, is stopped.
  options.time_limit = std::chrono::seconds(60);
  options.output = [&](pmsi::ProgramStream s, std::string_view line) {
    (s == pmsi::ProgramStream::out ? o.out : o.err).append(line).append("\n");
  };
  auto end = pmsi::run_and_wait(cmd, options);
  if (!end) {
    ADD_FAILURE() << path << ": " << end.error();
    return o;
  }
  o.code = end.value().code;
  return o;
}

// The programs of a program directory of the test's own, so that one which
// took --help for a file name would write nowhere else.
class HelpAndVersion : public ::testing::Test {
 protected:
  HelpAndVersion()
      : prog_([](const fs::path& entry) {
          return entry.extension() == ".ssp" ? pmsi::test::Take::leave : pmsi::test::Take::link;
        }) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  std::string in_prog(const Program& p) const {
    const fs::path linked = prog_.path() / fs::path(p.path).filename();
    return fs::exists(linked) ? linked.string() : p.path;
  }
  pmsi::test::ProgramDir prog_;
};

TEST_F(HelpAndVersion, EveryProgramAnswersBoth) {
  const std::vector<Program> all = programs();
  ASSERT_GE(all.size(), 10u) << HV_PROGRAMS;
  for (const Program& p : all) {
    SCOPED_TRACE(p.name);
    const Outcome help = run(in_prog(p), {"--help"}, prog_.path());
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage : " + p.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--help "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version "), std::string::npos) << help.out;

    const Outcome version = run(in_prog(p), {"--version"}, prog_.path());
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, p.name + " (pmsi-ssr) " + HV_VERSION + "\n");
  }
  // Nothing was run: the working folder is as the test made it.
  EXPECT_TRUE(fs::is_empty(prog_.wks()));
}

// The two words count only alone; any other command line is the program's
// as it always was.
TEST_F(HelpAndVersion, OtherWordsKeepTheirOwnHandling) {
  const std::string verdan_usage = "Usage : verdan FICHIER_RHS NOM_SORTIE SEMESTRE ANNEE MODE_CHAINAGE\n";
  struct Case {
    std::string program;
    std::vector<std::string> words;
    int code;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"verdan", {}, 255, verdan_usage},
           {"verdan", {"--help", "x"}, 255, verdan_usage},
           {"verdan", {"--version", "a", "b", "c"}, 255, verdan_usage},
           {"verdan", {"-h"}, 255, verdan_usage},
           {"etape1", {"--help", "x"}, 1, ""},
           {"etape2", {"--version", "x"}, 1, ""},
           {"etape2", {"--aide"}, 1, ""},
           {"kestro-cli", {"--help", "lancer"}, 2, ""},
       }) {
    std::string trace = c.program;
    for (const auto& w : c.words) trace += " " + w;
    SCOPED_TRACE(trace);
    const Outcome o = run((prog_.path() / c.program).string(), c.words, prog_.path());
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err);
    }
  }
}

}  // namespace
#endif
