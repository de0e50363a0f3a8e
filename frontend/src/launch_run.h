#pragma once
// One launch: the grouping step, the chaining run and its closing steps.
#include <optional>
#include <string>

#include "common/textfile.h"
#include "frontend/frontend.h"
#include "frontend/sort_jobs.h"

namespace kestro::detail {

// Thrown once the box saying why has been shown: the launch stops there.
struct LaunchAborted {};

// The chaining report or error file, closed around every sort job and
// program that appends to it.
struct FrameFile {
  std::string path;
  std::optional<pmsi::TextWriter> writer;
};

class LaunchRun {
 public:
  explicit LaunchRun(Frontend& f);
  LaunchEnd run();

 private:
  enum class Grouping { refused, done };
  Grouping groupage();
  void etape1();
  void etape2();
  void closing_steps();

  // Checks of a key file name and its first line; false after the message.
  bool check_key_file(const std::string& name, Control focus, std::size_t expected_length,
                      const char* kind);
  void refuse(const std::string& text, Control focus);
  [[noreturn]] void fail(const std::string& action, const std::string& path,
                         const std::string& reason);

  void executer(const std::string& program, const CommandLine& cmd, Step step);
  void trier(const SortSpec& spec, const std::string& spec_path, StatTri& stats, Step step);
  void chaining_job(int job, const char* spec_name, StatTri& stats, Step step);
  void supprimer(const std::string& path);
  void nettoyer();
  void rename_if_present(const std::string& from, const std::string& to);

  // Frame files.
  void open_frame(FrameFile& f, pmsi::WriteMode mode);
  void close_frame(FrameFile& f);
  void line(FrameFile& f, const std::string& utf8);
  std::string count(long long v) const;
  void counts(const StatTri& a, const StatTri* b, const char* key);

  void busy(bool on);
  void status(const char* text);

  Frontend& f_;
  Ui& ui_;
  WindowState& s_;
  const std::string& appli_;
  const std::string& w_;
  std::optional<SortEngine> engine_;
  std::string separator_;
  std::string date_;
  FrameFile log_, err_;
  bool refused_ = false;
  bool failed_ = false;
  bool busy_ = false;
  long rhs_records_ = -1;  // records of the sorted RHS file, for progress
};

}  // namespace kestro::detail
