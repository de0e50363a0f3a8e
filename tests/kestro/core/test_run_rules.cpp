// The rules every launch and export runs under, whichever program drives
// it: one at a time, and a fault of the program itself ends the run with its
// reason instead of ending the program.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli_run.h"
#include "support.h"

namespace kestro::test {
namespace {

// A starter that fails as a fault of the program would: by throwing.
class ThrowingProcesses : public Processes {
 public:
  pmsi::Result<int> run_and_wait(const CommandLine&, const std::function<void()>&,
                                 const Environment&) override {
    throw std::runtime_error("panne simulée");
  }
  pmsi::Status start(const CommandLine&) override { throw std::runtime_error("panne simulée"); }
};

TEST(RunRules, OneRunAtATimeAndAFaultEndsTheRunWithItsReason) {
  ScriptedUi ui;
  Frontend f(fs::temp_directory_path().string(), ui);
  int inner = -1;
  const int end = f.run_exclusive(1, 2, [&] {
    EXPECT_TRUE(f.running());
    inner = f.run_exclusive(3, 4, [] { return 0; });
    throw std::runtime_error("panne simulée");
    return 0;
  });
  EXPECT_EQ(inner, 3);  // refused at once while the first runs, without a word
  EXPECT_EQ(end, 2);
  EXPECT_FALSE(f.running());
  auto boxes = ui.of_kind("message");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Erreur interne : panne simulée");
  EXPECT_EQ(boxes[0].title, kTitle);
  EXPECT_EQ(boxes[0].icon, pmsi::Icon::stop);
  // The rule is released: the next run goes.
  EXPECT_EQ(f.run_exclusive(1, 2, [] { return 0; }), 0);
}

// kestro-cli used to end on such a fault without a word from itself.
TEST(RunRules, AnInternalErrorInKestroCliIsALineAndAFailure) {
  ProgramDir prog;
  const fs::path rhs = prog.data() / "rhs.txt";
  ASSERT_TRUE(generate_rhs(prog, rhs));
  ThrowingProcesses processes;
  CliRun r = run_cli(
      prog, {"lancer", "--rhs", rhs.string(), "--semestre", "1", "--annee", "2003", "--sans-chainage"},
      processes);
  EXPECT_EQ(r.status, 1);
  const std::string last = "Erreur interne : panne simulée\n";
  ASSERT_GE(r.err.size(), last.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
}

}  // namespace
}  // namespace kestro::test
