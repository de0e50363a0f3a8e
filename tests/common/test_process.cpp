/*
 * Tests run_and_wait and start. A program that cannot start fails with the French reason and a
 * system code. On POSIX, the exit code and the signal come back in the result, and output lines
 * reach a sink tagged with their stream. RunOptions sets the working folder, extra environment
 * variables, a stop flag and a time limit. executable_dir gives an absolute, normalised folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/process.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace pmsi {
namespace {

TEST(Process, AProgramThatCannotStartSaysWhyInFrench) {
  test::TempDir dir;
  auto end = run_and_wait(CommandLine{{{dir.file("absent"), true}}});
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "fichier introuvable");
  EXPECT_NE(end.failure().system_code, 0);
  // start with a hidden window fails with the same reason as run_and_wait.
  EXPECT_EQ(start(CommandLine{{{dir.file("absent"), true}}}, Window::hidden).error(), "fichier introuvable");
}

#ifndef _WIN32
using Lines = std::vector<std::pair<ProgramStream, std::string>>;

// The sink captures lines by reference, so the vector must outlive every run that uses these
// options.
RunOptions collecting(Lines& lines) {
  RunOptions o;
  o.output = [&lines](ProgramStream s, std::string_view line) { lines.emplace_back(s, std::string(line)); };
  return o;
}

CommandLine shell(const std::string& script) {
  return CommandLine{{{"/bin/sh", false}, {"-c", false}, {script, false}}};
}

TEST(Process, GivesTheExitCodeAndTheSignal) {
  struct Case {
    const char* script;
    int code, signal;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"exit 255", 255, 0}, {"kill -9 $$", 137, 9}};
  for (const Case& c : cases) {
    auto end = run_and_wait(shell(c.script));
    ASSERT_TRUE(end) << c.script << ": " << end.error();
    EXPECT_EQ(end->code, c.code) << c.script;
    EXPECT_EQ(end->signal, c.signal) << c.script;
  }
}

// Lines without their CR and line end, each on its stream, a last line
// without its end included; in a working folder of the caller's choice.
TEST(Process, HandsEveryLineToTheSink) {
  test::TempDir dir;
  Lines lines;
  RunOptions o = collecting(lines);
  o.working_dir = dir.str();
  auto end = run_and_wait(shell("printf 'un\\r\\ndeux\\n' ; printf 'erreur\\n' >&2; pwd; printf fin"), o);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(end->code, 0);
  Lines out, err;
  // Only the order within each stream is checked, so the lines are split by stream first.
  for (const auto& l : lines) (l.first == ProgramStream::out ? out : err).push_back(l);
  // The CR before LF is dropped, pwd prints the folder given as working_dir, and "fin" arrives
  // although it has no line end.
  EXPECT_EQ(out, (Lines{{ProgramStream::out, "un"},
                        {ProgramStream::out, "deux"},
                        {ProgramStream::out, dir.str()},
                        {ProgramStream::out, "fin"}}));
  EXPECT_EQ(err, (Lines{{ProgramStream::err, "erreur"}}));
}

// The variables given are set over this process's environment, which the
// program otherwise inherits.
TEST(Process, TheProgramGetsTheGivenVariablesOverTheInheritedOnes) {
  ::setenv("PMSI_TEST_INHERITED", "hérité", 1);
  ::setenv("PMSI_TEST_REPLACED", "ancien", 1);
  Lines lines;
  RunOptions o = collecting(lines);
  o.environment = {{"PMSI_TEST_REPLACED", "nouveau"}, {"PMSI_TEST_ADDED", "/srv/pmsi travail"}};
  auto end = run_and_wait(
      shell("printf '%s|%s|%s\\n' \"$PMSI_TEST_INHERITED\" \"$PMSI_TEST_REPLACED\" \"$PMSI_TEST_ADDED\"; "
            "env | grep -c '^PMSI_TEST_REPLACED='"),
      o);
  ::unsetenv("PMSI_TEST_INHERITED");
  ::unsetenv("PMSI_TEST_REPLACED");
  ASSERT_TRUE(end) << end.error();
  // A count of 1 from grep shows the replaced variable appears once, not also with its inherited
  // value.
  EXPECT_EQ(lines,
            (Lines{{ProgramStream::out, "hérité|nouveau|/srv/pmsi travail"}, {ProgramStream::out, "1"}}));
  // Without variables of its own the program has this process's.
  lines.clear();
  ::setenv("PMSI_TEST_INHERITED", "encore", 1);
  end = run_and_wait(shell("printf '%s\\n' \"$PMSI_TEST_INHERITED\""), collecting(lines));
  ::unsetenv("PMSI_TEST_INHERITED");
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(lines, (Lines{{ProgramStream::out, "encore"}}));
}

// A stop set while the program runs (no tick, no sink: nothing else would
// wake the wait): asked to end first, killed when it will not.
TEST(Process, AStopEndsTheProgramAskingFirst) {
  struct Case {
    const char* script;
    int code;
  } cases[] = {{"trap 'exit 7' TERM; while :; do sleep 0.05; done", 7}, {"trap '' TERM; exec sleep 600", 137}};
  for (const Case& c : cases) {
    std::atomic<int> stop{0};
    RunOptions o;
    o.stop = &stop;
    std::thread later([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // The stop is set from another thread after 300 ms, while run_and_wait is blocked.
      stop = 15;
    });
    auto end = run_and_wait(shell(c.script), o);
    later.join();
    ASSERT_TRUE(end) << c.script << ": " << end.error();
    EXPECT_EQ(end->code, c.code) << c.script;
  }
}

TEST(Process, AProgramPastItsTimeLimitIsKilled) {
  RunOptions o;
  o.time_limit = std::chrono::milliseconds(200);
  const auto before = std::chrono::steady_clock::now();
  auto end = run_and_wait(shell("exec sleep 600"), o);
  ASSERT_FALSE(end);
  // Going past the limit is a failure rather than an exit code, and the message gives the limit in
  // milliseconds.
  EXPECT_EQ(end.error(), "pas de fin après 200 ms");
  // The 60-second bound only shows that sleep 600 was cut short, leaving room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

TEST(Process, TheExecutableDirIsAbsoluteAndNormalised) {
  const std::string cwd = std::filesystem::current_path().lexically_normal().string();
  EXPECT_EQ(executable_dir("./a/../prog"), cwd);
  EXPECT_EQ(executable_dir("/x/y/prog"), "/x/y");
  EXPECT_EQ(executable_dir("/prog"), "/");
  // A bare name was found on PATH: the executable itself tells.
  EXPECT_FALSE(executable_dir("prog").empty());
  EXPECT_NE(executable_dir("prog").back(), '/');
}
#endif

}  // namespace
}  // namespace pmsi
