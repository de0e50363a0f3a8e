#pragma once
// The front end without its windows: start-up, the launch (sort jobs, grouper,
// chaining run), the viewing menu. The windows and kestro-cli fill the
// WindowState, call these handlers and implement Ui.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "kestro/platform.h"
#include "kestro/texts.h"
#include "kestro/ui.h"

namespace kestro {

inline constexpr int kDefaultSemesterIndex = 0;
inline constexpr int kDefaultYearIndex = 3;  // "2001"

// The main window's controls that a launch reads, and the state a launch
// leaves for the menus.
struct WindowState {
  std::string rhs_text = "*.*";
  std::string ano_hosp_text = "*.*";
  std::string hosp_pmsi_text = "*.*";
  bool use_hosp_pmsi = true;
  int semester_index = kDefaultSemesterIndex;  // into kSemesters
  int year_index = kDefaultYearIndex;          // into kYears

  std::string rhs_file, ano_hosp_file, hosp_pmsi_file;
  std::string base_name;
  int16_t chaining_mode = 0;
  std::string chaining_log, chaining_errors;
  // The last launch warned that most RHS fall outside the period chosen.
  bool period_warning = false;
};

// How a launch ended, for callers that report it (the window does not). A
// launch that stops after its first write says so in a closing message.
enum class LaunchEnd {
  completed,  // ran to its end, every sort job and program succeeded
  refused,    // a check refused an input or the user cancelled; nothing was written
  failed,     // a sort job or a program failed, an input changed while read, a
              // check at its step refused, or a result was missing
  aborted,    // a file or program step could not be done; the launch stopped
  interrupted,  // kestro-cli was interrupted (interruption()): the launch stopped
                // as a failed one does, without its closing message
};

// The Visualiser menu, in its order.
enum class ViewEntry { genlog, fmterr, seq, diff, logch, errch };

class SortEngine;

class Frontend {
 public:
  // program_dir: the directory holding the programs, which the front end
  // reads; what it writes goes under the working base (pmsi::work_base).
  Frontend(std::string program_dir, Ui& ui, Processes& processes = system_processes());
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // Start-up: registers the encryption library (failures ignored), chooses
  // the viewer, creates the working directory when missing.
  void start();

  WindowState& state() { return state_; }
  const std::string& program_dir() const { return appli_; }
  // Where the sort job files go; the working folder is its "wks". The
  // program directory when no working base could be had.
  const std::string& work_base() const { return base_; }
  const std::string& work_dir() const { return travail_; }
  // Why no working base could be had, or empty: a launch or an export is
  // then refused with it.
  const std::string& work_base_error() const { return base_error_; }
  // What a program started by the front end gets over its environment: the
  // working base.
  Environment program_environment() const;
  const std::string& viewer() const { return viewer_; }

  // The browse buttons of the RHS, ANO-HOSP and HOSP-PMSI files: shows the
  // dialog and writes its file name, "*.*" on cancel.
  void browse(Control which);
  static pmsi::FileChoice browse_dialog(Control which, const std::string& start_dir);

  // "Lancer ".
  LaunchEnd launch();

  // A Visualiser menu entry.
  void view(ViewEntry entry);

  // The rules every launch and export runs under, whichever program drives
  // it. One at a time in this program: they share the working directory and
  // the state of the menus, so a second one asked for meanwhile gives busy at
  // once, without a word (the windows do not offer it). And a fault of the
  // program itself ends the run with "Erreur interne : " and its reason in a
  // box, giving internal_error, instead of ending the program.
  template <class End, class Run>
  End run_exclusive(End busy, End internal_error, Run&& run);
  // A launch or an export is running.
  bool running() const { return running_.load(); }

  // Shared procedures, public for the export and the tests.
  bool exists(const std::string& name, int report);
  void show(const std::string& name);
  std::string viewer_for();
  // Starts the viewer on an existing file without waiting; a viewer that
  // cannot be started is reported by a message naming the file. The
  // windows' Ui::show_file calls this.
  void start_viewer(const std::string& path);
  // show() at a line (from 1): a viewer that takes a "+N" argument opens the
  // file there; any other viewer opens the file as show() does.
  void show(const std::string& name, std::int64_t line);

  // Deletes the file when exists(name, 0) finds it; the system's reason when
  // the deletion fails (the caller decides what a failure means).
  pmsi::Status remove(const std::string& name);

  Ui& ui() { return ui_; }
  Processes& processes() { return processes_; }

 private:
  std::string appli_, base_, base_error_, travail_, viewer_;
  Ui& ui_;
  Processes& processes_;
  WindowState state_;
  std::atomic<bool> running_{false};
};

template <class End, class Run>
End Frontend::run_exclusive(End busy, End internal_error, Run&& run) {
  if (running_.exchange(true)) return busy;
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{running_};
  try {
    return run();
  } catch (const std::exception& e) {
    ui_.ask({std::string(kInternalError) + e.what(), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return internal_error;
  }
}

// The viewer's arguments that open a file at a line (from 1): "+N" for the
// editors known to take it (vi, vim, nano, emacs, gedit...), none otherwise.
std::vector<std::string> viewer_line_arguments(const std::string& viewer, std::int64_t line);

// Base name N of an RHS file name.
std::string base_name(const std::string& rhs_name);
// A name the launch refuses: holds "*" or "?", or begins with ".".
bool incorrect_name(const std::string& name);
// "##,##0" with the given thousands separator.
std::string format_count(long long value, const std::string& separator);
// "dd/mm/yyyy-hh:mm" of the local time now.
std::string format_now();

}  // namespace kestro
