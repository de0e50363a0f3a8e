#pragma once
// The programs under test in one temporary program directory, and the
// chaining run cut into steps: each step is one program run whose working
// directory before and after is known from one run without any limit.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../e2e/sort_report.h"
#include "test_support/bytes.h"
#include "test_support/program_dir.h"

namespace faults {

namespace fs = std::filesystem;

// Every regular file of a working directory: name -> bytes.
using Snapshot = std::map<std::string, std::string>;

using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

// verdan, etape1, etape2 and the sort engine's tool, linked from the build,
// the checksum library beside them and copies of the table files (a test may
// damage its copies); removed at the end unless kept.
class ProgramDir : public pmsi::test::ProgramDir {
 public:
  ProgramDir();
  void load(const Snapshot& files) const;
  Snapshot snapshot() const;
};

struct Step {
  std::string name;
  std::string program;
  std::vector<std::string> words;
  Snapshot inputs;                        // written into wks before the run
  std::vector<std::string> report_files;  // where the program writes its messages
  std::vector<std::string> whole_files;   // either as before or as after, never between
  std::vector<std::string> messages;      // what a failure report holds (one of them)
  bool fresh = false;                     // run in an empty working directory
};

struct StepRun {
  Step step;
  Snapshot before, after;  // working directory before and after the step
};

// verdan on an input that fills every one of its files, then the run in
// chaining mode 1 on the chaining fixture: verdan, the sort jobs of the link
// files, etape1, the sort jobs of its output and of the SRHA file, etape2.
// Made once, without any limit.
const std::vector<StepRun>& reference_chain();
const StepRun& reference_step(const std::string& name);

// One of `messages` (UTF-8) on the console (in UTF-8 or Windows-1252) or in
// one of the step's report files (Windows-1252).
bool reported(const Step& step, const std::vector<std::string>& messages, const std::string& console,
              const Snapshot& files);

using e2e::without_durations;

}  // namespace faults
