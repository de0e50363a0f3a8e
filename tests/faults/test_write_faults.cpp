// Every output of verdan, etape1, etape2 and the sort engine made to fail:
// each step of the chaining run is run again from its working directory
// under a file-size limit swept over the sizes its files reach (0, 1, half
// way, one byte short, the last bytes of the RHA seal). A run that stops on
// a write failure says so and exits non-zero; a run that succeeds left every
// file as the run without limit did.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "chain_steps.h"
#include "limited_run.h"

namespace faults {
namespace {

// Sizes at which some file of the step stops growing: for every file that
// the step writes or appends to, its size before the step, half way and one
// byte short of its final size.
std::set<long> limits_of(const StepRun& run) {
  std::set<long> limits{0, 1};
  for (const auto& [name, bytes] : run.after) {
    const auto was = run.before.find(name);
    const long before = was == run.before.end() ? 0 : static_cast<long>(was->second.size());
    const long after = static_cast<long>(bytes.size());
    if (after <= before) continue;
    limits.insert({before, before + (after - before) / 2, after - 1});
  }
  return limits;
}

long largest_file(const Snapshot& files) {
  std::size_t largest = 0;
  for (const auto& entry : files) largest = std::max(largest, entry.second.size());
  return static_cast<long>(largest);
}

std::string comparable(const std::string& name, const std::string& bytes) {
  return name == "etape1.err" ? without_durations(bytes) : bytes;
}

// What is wrong with one run under a limit; empty when nothing is.
std::string check_run(const StepRun& ref, long limit, const LimitedExit& exit, const Snapshot& files) {
  if (!exit.exited) return "did not exit normally: " + exit.failure;
  std::string faults;
  for (const auto& [name, bytes] : files)
    if (!ref.before.count(name) && !ref.after.count(name)) faults += name + " left behind; ";
  if (exit.code == 0) {
    for (const auto& [name, bytes] : ref.after) {
      const auto got = files.find(name);
      if (got == files.end())
        faults += "success without " + name + "; ";
      else if (comparable(name, got->second) != comparable(name, bytes))
        faults += "success with " + name + " of " + std::to_string(got->second.size()) +
                  " bytes instead of " + std::to_string(bytes.size()) + "; ";
    }
    return faults;
  }
  if (limit > largest_file(ref.after)) faults += "failed without any limit reached; ";
  if (!reported(ref.step, ref.step.messages, exit.console, files))
    faults += "failed (exit " + std::to_string(exit.code) + ") without a message; ";
  for (const std::string& name : ref.step.whole_files) {
    const auto got = files.find(name);
    const auto before = ref.before.find(name);
    const auto after = ref.after.find(name);
    if (got == files.end()) {
      if (before != ref.before.end()) faults += name + " lost; ";
    } else if (!(before != ref.before.end() && got->second == before->second) &&
               !(after != ref.after.end() && got->second == after->second)) {
      faults += name + " left with " + std::to_string(got->second.size()) + " bytes; ";
    }
  }
  return faults;
}

class WriteFaults : public ::testing::TestWithParam<std::string> {};

TEST_P(WriteFaults, NeverSucceedsShortNorLeavesHalfFiles) {
  const StepRun& ref = reference_step(GetParam());
  std::set<long> limits = limits_of(ref);
  // Room for everything: the run must then succeed.
  limits.insert(largest_file(ref.after) + 4096);
  bool kept = false;
  for (long limit : limits) {
    ProgramDir prog;
    prog.load(ref.before);
    const LimitedExit exit = run_limited(prog.path().string(), ref.step.program, ref.step.words, limit);
    const std::string faults = check_run(ref, limit, exit, prog.snapshot());
    if (faults.empty()) continue;
    ADD_FAILURE() << ref.step.name << " with files limited to " << limit << " bytes: exit " << exit.code
                  << ": " << faults << "\nconsole: " << exit.console;
    if (!kept) {
      prog.keep();
      kept = true;
      std::cerr << "run left in " << prog.path().string() << "\n";
    }
  }
}

// The programs run with one file on a full disk: FAULTS_FULL_DISK_PRELOAD
// preloaded (the sanitizers' runtime then comes second, which it accepts
// when told), and the file's name in its variable.
class FullDisk {
 public:
  explicit FullDisk(const std::string& name) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    asan_ = asan ? std::optional<std::string>(asan) : std::nullopt;
    ::setenv("LD_PRELOAD", FAULTS_FULL_DISK_PRELOAD, 1);
    ::setenv("FAULTS_FULL_DISK", name.c_str(), 1);
    ::setenv("ASAN_OPTIONS", ((asan_ ? *asan_ + ":" : std::string()) + "verify_asan_link_order=0").c_str(), 1);
  }
  ~FullDisk() {
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("FAULTS_FULL_DISK");
    if (asan_)
      ::setenv("ASAN_OPTIONS", asan_->c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  std::optional<std::string> asan_;
};

// One output at a time on a full disk, the others free: each write that the
// file-size limit cannot reach alone (the copy of the input is verdan's
// largest file) fails on its own here.
TEST_P(WriteFaults, EachOutputOnFullDisk) {
  const StepRun& ref = reference_step(GetParam());
  for (const auto& [name, bytes] : ref.after) {
    const auto was = ref.before.find(name);
    if (bytes.size() <= (was == ref.before.end() ? 0 : was->second.size())) continue;
    // Files renamed into place or updated in place are the limit's cases.
    const auto& whole = ref.step.whole_files;
    if (std::find(whole.begin(), whole.end(), name) != whole.end()) continue;
    ProgramDir prog;
    prog.load(ref.before);
    const FullDisk full(name);
    const LimitedExit exit =
        run_limited(prog.path().string(), ref.step.program, ref.step.words, std::nullopt);
    ASSERT_TRUE(exit.exited) << ref.step.name << ", " << name << " full: " << exit.failure;
    EXPECT_NE(exit.code, 0) << ref.step.name << ", " << name << " full";
    EXPECT_TRUE(reported(ref.step, ref.step.messages, exit.console, prog.snapshot()))
        << ref.step.name << ", " << name << " full: no message; console: " << exit.console;
  }
}

std::string step_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(Chain, WriteFaults,
                         ::testing::Values("verdan_controls", "verdan", "sort_anohosp", "sort_hospmsi",
                                           "etape1", "sort_anopmsi", "sort_srhab", "etape2"),
                         step_name);

}  // namespace
}  // namespace faults
