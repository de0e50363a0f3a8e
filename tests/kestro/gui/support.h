#pragma once
// What the window tests share: a temporary program directory, fake process
// starters, scripted dialogs and a wait on the event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kestro/platform.h"
#include "kestro/ui.h"
#include "test_support/bytes.h"
#include "test_support/program_dir.h"

namespace guitest {

namespace fs = std::filesystem;

using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

// A program directory of its own, removed at the end, without wks. With
// programs: the programs, libraries and tables a launch and an export use,
// copied from the build's program directory.
class ProgramDir : public pmsi::test::ProgramDir {
 public:
  explicit ProgramDir(bool with_programs = false);
};

// Records the programs started without waiting (the viewer); programs run
// and waited for succeed at once.
class RecordingProcesses : public kestro::Processes {
 public:
  pmsi::Result<int> run_and_wait(const kestro::CommandLine& cmd, const std::function<void()>& tick,
                                 const kestro::Environment& env) override;
  pmsi::Status start(const kestro::CommandLine& cmd) override;
  std::vector<std::vector<std::string>> started() const;
  std::vector<std::vector<std::string>> waited() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> started_, waited_;
};

// Holds the first program run and waited for until release(): a launch
// caught in the middle.
class GatedProcesses : public RecordingProcesses {
 public:
  pmsi::Result<int> run_and_wait(const kestro::CommandLine& cmd, const std::function<void()>& tick,
                                 const kestro::Environment& env) override;
  bool entered() const { return entered_; }
  void release();

 private:
  std::atomic<bool> entered_{false};
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool open_ = false;
};

// Runs the event loop until pred holds (false after a generous limit).
bool wait_until(const std::function<bool()>& pred);

// Scripted message boxes and file dialogs, their logs cleared.
class ScriptedDialogs : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static std::vector<std::string> message_texts();
};

}  // namespace guitest
