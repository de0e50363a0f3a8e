#pragma once
// One launch: the grouping step, the chaining run and its closing steps.
#include <map>
#include <optional>
#include <string>

#include "common/textfile.h"
#include "kestro/frontend.h"
#include "kestro/sort_jobs.h"
#include "kestro/work_lock.h"
#include "launch_inputs.h"

namespace kestro::detail {

// Thrown once the boxes saying why have been shown: the launch stops there
// and ends as told.
struct LaunchStopped {
  LaunchEnd end;
};

// The chaining report or error file, closed around every sort job and
// program that appends to it.
struct FrameFile {
  std::string path;
  std::optional<pmsi::TextWriter> writer;
};

class LaunchRun {
 public:
  // lock: the working folder's, held by the caller for the whole launch.
  LaunchRun(Frontend& f, const WorkLock& lock);
  LaunchEnd run();

 private:
  // The checks, all made before anything is written; false after the
  // refusal's message.
  bool choose_mode();
  bool check_inputs();
  // The RHS file's checks: its header length, or nothing after the message.
  std::optional<int> check_rhs();
  bool check_key_file(const std::string& name, Control focus, std::size_t expected_length, const char* kind);
  bool check_not_an_output(const std::string& name, Control focus);

  void grouping_step();
  void etape1();
  void etape2();
  void closing_steps();
  void remove_earlier_results();
  // report: the grouper's N.log; year: the year the grouper was given.
  void warn_out_of_period(const std::string& report, const std::string& year);
  // interrupted: no message, kestro-cli says it.
  void after_failure(bool interrupted);

  void refuse(const std::string& text, Control focus);
  // Ends the launch: the step under way failed.
  [[noreturn]] void stop(LaunchEnd end);
  [[noreturn]] void fail(const std::string& action, const std::string& path, const std::string& reason);
  // After every step: each input must be as it was before its first read. A
  // copy still under way may grow after the step that read it, so every step
  // looks, not only those that read the file.
  void check_inputs_unchanged();
  // Stops the launch when kestro-cli was interrupted.
  void check_interrupted();
  // Records the input's stamp at its first look, for check_inputs_unchanged.
  void remember_stamp(const std::string& name) {
    if (stamps_.count(name)) return;
    if (auto st = file_stamp(name)) stamps_.emplace(name, *st);
  }

  void run_program(const std::string& program, const CommandLine& cmd, Step step);
  void sort(const SortJob& job, const std::string& job_file_path, StatTri& stats, Step step);
  void chaining_job(int job, const char* job_file_name, StatTri& stats, Step step);
  void remove(const std::string& path);
  void clean_up();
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
  const WorkLock& lock_;
  Ui& ui_;
  WindowState& s_;
  const std::string& program_dir_;  // read: the programs and the sort engine
  const std::string& base_;         // written: the job file of the RHS sort
  const std::string& w_;
  std::optional<SortEngine> engine_;
  std::string separator_;
  std::string date_;
  FrameFile log_, err_;
  bool busy_ = false;
  bool started_ = false;                     // the working directory may have changed
  bool frame_created_ = false;               // this launch created the frame files
  std::string step_;                         // the step under way, as the failure names it
  std::map<std::string, FileStamp> stamps_;  // each input before its first read
  long rhs_records_ = -1;                    // records of the sorted RHS file, for progress
};

}  // namespace kestro::detail
