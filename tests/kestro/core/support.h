#pragma once
// What the front-end tests share: a Ui that answers from a script and logs
// what was shown, a Processes that records starts, and a temporary program
// directory with the real programs and tables.
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestro/frontend.h"
#include "test_support/bytes.h"
#include "test_support/program_dir.h"
#include "test_support/scripted_person.h"
#include "test_support/temp_dir.h"

namespace kestro::test {

namespace fs = std::filesystem;

struct Shown {
  std::string kind;  // "message", "status", "focus", "show", "busy", "failed"
  std::string text;
  std::string title;
  pmsi::Icon icon = pmsi::Icon::none;
  pmsi::Buttons buttons = pmsi::Buttons::ok;
};

class ScriptedUi : public pmsi::test::ScriptedPerson, public Ui {
 public:
  // A box past the script gets OK (or Cancel / No for the two-button
  // boxes); a file dialog past the script is cancelled.
  std::vector<Shown> log;

  pmsi::Answer ask(const pmsi::Message& m) override;
  void status(const std::string& text) override {
    log.push_back(Shown{"status", text, "", pmsi::Icon::none, pmsi::Buttons::ok});
  }
  void busy(bool on) override {
    log.push_back(Shown{"busy", on ? "on" : "off", "", pmsi::Icon::none, pmsi::Buttons::ok});
  }
  void focus(Control c) override;
  void show_file(const std::string& path) override {
    log.push_back(Shown{"show", path, "", pmsi::Icon::none, pmsi::Buttons::ok});
  }
  void progress(const Progress&) override {}
  void program_failed(const std::string& program, int code) override {
    log.push_back(
        Shown{"failed", program + " " + std::to_string(code), "", pmsi::Icon::none, pmsi::Buttons::ok});
  }

  std::vector<Shown> of_kind(const std::string& kind) const;
  std::vector<std::string> messages() const;  // texts of the boxes, in order
};

class RecordingProcesses : public Processes {
 public:
  std::vector<std::vector<std::string>> started, waited;
  std::vector<Environment> environments;  // of each waited program
  // Exit code given for a waited program; nullopt runs it for real.
  std::function<pmsi::Result<int>(const CommandLine&)> on_run;

  pmsi::Result<int> run_and_wait(const CommandLine& cmd, const std::function<void()>& tick,
                                 const Environment& env) override;
  pmsi::Status start(const CommandLine& cmd) override {
    started.push_back(cmd.argv());
    return {};
  }
};

// A fresh program directory: copies of the programs, libraries and tables of
// the build's program directory, and an empty wks.
class ProgramDir : public pmsi::test::ProgramDir {
 public:
  ProgramDir() : pmsi::test::ProgramDir(pmsi::test::fresh_install, true, "kestro_prog") {}
  // A scratch folder outside the program directory, for the user's files.
  fs::path data() const { return data_.path(); }

 private:
  pmsi::test::TempDir data_{"kestro_data"};
};

using pmsi::test::noise;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;
// Runs a program of the program directory with words and waits.
int run_tool(const ProgramDir& prog, const std::string& tool, const std::vector<std::string>& words);
// The semester the whole-launch tests share, written to `rhs`: 600 RHS of the
// first semester of 2003 in M11 and M12 (rhsgen, seed 7). Its key files come
// from chaingen with the same seed. False when rhsgen failed.
bool generate_rhs(const ProgramDir& prog, const fs::path& rhs);
// The file names present in a directory, sorted.
std::vector<std::string> names_in(const fs::path& dir);

}  // namespace kestro::test
