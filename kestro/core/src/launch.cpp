// "Lancer ": the checks, the grouping step, and the common steps of a launch
// (programs, sort jobs, deletions) with their failure handling.
#include "common/cp1252.h"
#include "common/paths.h"
#include "formats/chaining_files.h"
#include "formats/rhs.h"
#include "kestro/first_line.h"
#include "kestro/work_lock.h"
#include "launch_run.h"

namespace kestro {

LaunchEnd Frontend::launch() {
  return run_exclusive(LaunchEnd::refused, LaunchEnd::aborted, [this] {
    // Held until the last program of the launch has ended.
    auto lock = WorkLock::take(*this);
    if (!lock) return LaunchEnd::refused;
    detail::LaunchRun run(*this, *lock);
    return run.run();
  });
}

namespace detail {

namespace {

bool given(const std::string& name) { return !name.empty() && name != "*.*"; }

// Estimates the records that the grouper has written so far: the file's size
// over the mean line length of its first block, read once (reading the whole
// file as it grows would cost as much as writing it).
class RhaWatch {
 public:
  explicit RhaWatch(std::string path) : path_(std::move(path)) {}
  long lines() {
    auto size = pmsi::file_size(path_);
    if (!size || *size == 0) return 0;
    if (line_length_ == 0) {
      auto f = pmsi::open_file(path_, "rb");
      if (!f) return 0;
      char buf[65536];
      std::size_t n = std::fread(buf, 1, sizeof buf, f->get());
      long ends = 0;
      std::size_t last = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (buf[i] == '\n') ++ends, last = i + 1;
      if (ends == 0) return 0;  // not one whole line yet
      line_length_ = static_cast<double>(last) / static_cast<double>(ends);
    }
    return static_cast<long>(static_cast<double>(*size) / line_length_);
  }

 private:
  std::string path_;
  double line_length_ = 0;
};

}  // namespace

LaunchRun::LaunchRun(Frontend& f, const WorkLock& lock)
    : f_(f),
      lock_(lock),
      ui_(f.ui()),
      s_(f.state()),
      program_dir_(f.program_dir()),
      base_(f.work_base()),
      w_(f.work_dir()),
      log_{pmsi::join(w_, "etape1.log"), {}},
      err_{pmsi::join(w_, "etape1.err"), {}} {}

LaunchEnd LaunchRun::run() {
  try {
    s_.rhs_file = s_.rhs_text;
    s_.ano_hosp_file = s_.ano_hosp_text;
    s_.hosp_pmsi_file = s_.hosp_pmsi_text;
    s_.base_name = base_name(s_.rhs_file);
    s_.period_warning = false;
    // Every check comes before the first file is touched: a refused launch
    // leaves the working directory as it found it.
    if (!choose_mode() || !check_inputs()) return LaunchEnd::refused;
    if (interruption()) return LaunchEnd::interrupted;

    started_ = true;
    step_ = kStepPreparation;
    lock_.remove_stale_temporaries();
    clean_up();
    remove_earlier_results();
    grouping_step();
    if (s_.chaining_mode == 1 || s_.chaining_mode == 2) {
      if (s_.chaining_mode == 1) s_.hosp_pmsi_file = pmsi::join(w_, "HOSPMSI.$$$");
      // A separator that Windows-1252 cannot hold is written as a no-break space.
      separator_ = thousands_separator();
      if (!pmsi::utf8_to_cp1252(separator_)) separator_ = "\xC2\xA0";
      etape1();
      etape2();
      busy(false);
      closing_steps();
    }
  } catch (const LaunchStopped& stopped) {
    log_.writer.reset();
    err_.writer.reset();
    busy(false);
    if (started_) after_failure(stopped.end == LaunchEnd::interrupted);
    return stopped.end;
  }
  busy(false);
  return LaunchEnd::completed;
}

bool LaunchRun::choose_mode() {
  s_.chaining_mode = 1;
  if (s_.rhs_file.empty()) {
    refuse(kNoRhsFile, Control::rhs);
    return false;
  }
  if (given(s_.ano_hosp_file)) {
    if (s_.use_hosp_pmsi && given(s_.hosp_pmsi_file)) {
      s_.chaining_mode = 2;
    } else if (s_.use_hosp_pmsi) {
      refuse(kNoHospPmsiName, Control::hosp_pmsi);
      return false;
    }
  } else if (s_.use_hosp_pmsi && given(s_.hosp_pmsi_file)) {
    refuse(kNoAnoHospName, Control::ano_hosp);
    return false;
  } else {
    pmsi::Answer a = ui_.ask({kLaunchWithoutChaining, kTitle, pmsi::Icon::none, pmsi::Buttons::ok_cancel});
    if (a != pmsi::Answer::ok) {
      ui_.focus(Control::ano_hosp);
      return false;
    }
    s_.chaining_mode = 0;
  }
  return true;
}

// The checks of the grouping step and of both chaining steps, in their order,
// then the identity of each input with the files the launch writes.
bool LaunchRun::check_inputs() {
  if (!check_rhs()) return false;
  bool chained = s_.chaining_mode == 1 || s_.chaining_mode == 2;
  if (chained && !check_key_file(s_.ano_hosp_file, Control::ano_hosp, formats::ano_hosp::length, "ANO-HOSP")) return false;
  bool user_link = s_.chaining_mode == 2;
  if (user_link && !check_key_file(s_.hosp_pmsi_file, Control::hosp_pmsi, formats::hosp_pmsi::length, "HOSP-PMSI")) return false;
  return check_not_an_output(s_.rhs_file, Control::rhs) &&
         (!chained || check_not_an_output(s_.ano_hosp_file, Control::ano_hosp)) &&
         (!user_link || check_not_an_output(s_.hosp_pmsi_file, Control::hosp_pmsi));
}

std::optional<int> LaunchRun::check_rhs() {
  const std::string& name = s_.rhs_file;
  if (incorrect_name(name) || unsafe_name(name) || !outputs_fit(w_, s_.base_name, s_.chaining_mode)) {
    refuse(kIncorrectFileName, Control::rhs);
    return std::nullopt;
  }
  if (!f_.exists(name, 1)) {
    refuse(kInputNotFound, Control::rhs);
    return std::nullopt;
  }
  remember_stamp(name);
  namespace rhs = formats::rhs;
  auto first = read_first_line(name, rhs::kFormatCodeOffset + rhs::kFormatCodeWidth);
  if (!first) fail("ouvrir", name, first.error());
  std::string code = first->head.size() > rhs::kFormatCodeOffset
                         ? first->head.substr(rhs::kFormatCodeOffset, rhs::kFormatCodeWidth)
                         : std::string();
  const rhs::FormatSpec* format = rhs::find_format(code);
  if (!format) {
    refuse(kWrongRhsType + code + kExpectedRhsTypes, Control::rhs);
    return std::nullopt;
  }
  return format->leading_grouping ? static_cast<int>(rhs::kLeadingGroupingWidth) : 0;
}

bool LaunchRun::check_not_an_output(const std::string& name, Control focus) {
  auto input = file_stamp(name);
  if (!input) return true;  // gone: the check at its step says so
  for (const std::string& out : launch_outputs(base_, w_, s_.base_name, s_.chaining_mode)) {
    auto o = file_stamp(out);
    if (o && o->same_file(*input)) {
      refuse(input_is_an_output(name, pmsi::resolve(out)), focus);
      return false;
    }
  }
  return true;
}

void LaunchRun::grouping_step() {
  step_ = step_name(Step::sort_rhs);
  s_.rhs_file = s_.rhs_text;
  // Checked already; checked again here, as the file may have gone since.
  auto h = check_rhs();
  if (!h) stop(LaunchEnd::failed);

  status(kStatusSortRhs);
  std::string sorted = pmsi::join(w_, "$$$in.srt");
  remove(sorted);
  std::string job_file_path = pmsi::join(base_, "fich1.ssp");
  busy(true);
  status(kStatusGrouper);
  StatTri stats{};
  sort(sort_job_rhs(s_.rhs_file, w_, *h), job_file_path, stats, Step::sort_rhs);
  rhs_records_ = stats.records_read > 0 ? stats.records_read : -1;

  std::string semester = s_.semester_index == 1 ? "2" : "1";
  std::string year = kYears[s_.year_index >= 0 && s_.year_index < 6 ? s_.year_index : 3];
  CommandLine cmd{{{pmsi::join(program_dir_, "verdan"), true},
                   {s_.rhs_file, true},
                   {s_.base_name, true},
                   {semester, false},
                   {year, false},
                   {std::to_string(s_.chaining_mode), false}}};
  run_program("verdan", cmd, Step::grouper);
  busy(false);
  std::string report = pmsi::join(w_, s_.base_name + ".log");
  bool reported = list_file(report) == Listing::found;
  f_.show(report);
  if (!reported) stop(LaunchEnd::failed);
  warn_out_of_period(report, year);
}

// The period chosen is easily left at its default: when most RHS fall outside
// it, the grouping is most likely not the one wanted.
void LaunchRun::warn_out_of_period(const std::string& report, const std::string& year) {
  auto c = period_counts(report);
  if (!c || c->read <= 0 || c->out_of_period * 2 <= c->read) return;
  long percent = (c->out_of_period * 100 + c->read / 2) / c->read;
  std::string sep = thousands_separator();
  s_.period_warning = true;
  ui_.ask({out_of_period(format_count(c->out_of_period, sep), format_count(c->read, sep), percent,
                             kSemesters[s_.semester_index == 1 ? 1 : 0], year),
               kTitle, pmsi::Icon::exclamation, pmsi::Buttons::ok});
}

// A new result never sits beside the chaining files of an earlier launch of
// the same base name: the export would pair them, the menu show them.
void LaunchRun::remove_earlier_results() {
  for (const char* suffix : {".ano", ".sha", ".ctrls", ".chainage.log", ".chainage.err"})
    remove(pmsi::join(w_, s_.base_name + suffix));
}

// What a stopped launch leaves, failed or interrupted alike: no temporaries
// (the grouper's transcoded copy of the RHS among them, as large as the RHS
// file; a launch that completes keeps it for the Bilan), no chaining file for
// the export, its chaining report under the base name where the menu finds
// it, and the word that its results are not to be sent. Nothing here may stop
// it again.
void LaunchRun::after_failure(bool interrupted) {
  static const char* const temporaries[] = {
      "srhab.$$$",    "hospmsi.$$$",  "fich1.ssp",     "ANOHOSP1B.SRT",    "ANOHOSP1.SRT",     "fich2.ssp",
      "HOSPMSI1.SRT", "ANO-PMSI.$$$", "SRHAB.$$$.SRT", "ANO-PMSI.$$$.SRT", "ano-pmsi.$$$.srt1",
      "$$$in.srt.recod"};
  for (const char* n : temporaries) (void)f_.remove(pmsi::join(w_, n));
  // Without its chaining file no export pairs this launch's RHA file with a
  // seal, even one that etape2 wrote before it failed.
  (void)f_.remove(pmsi::join(w_, s_.base_name + ".ano"));
  if (!frame_created_) {
    // Not this launch's frame: working names only, whoever wrote there.
    (void)f_.remove(log_.path);
    (void)f_.remove(err_.path);
  } else {
    s_.chaining_errors = pmsi::join(w_, s_.base_name + ".chainage.err");
    s_.chaining_log = pmsi::join(w_, s_.base_name + ".chainage.log");
    for (const FrameFile* frame : {&log_, &err_}) {
      const std::string& to = frame == &log_ ? s_.chaining_log : s_.chaining_errors;
      if (list_file(frame->path) != Listing::found) continue;
      (void)f_.remove(to);
      (void)pmsi::rename_file(frame->path, to);
    }
  }
  if (!interrupted) ui_.ask({launch_failed(step_, w_), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
}

void LaunchRun::refuse(const std::string& text, Control focus) {
  ui_.ask({text, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
  ui_.focus(focus);
}

void LaunchRun::stop(LaunchEnd end) { throw LaunchStopped{end}; }

void LaunchRun::fail(const std::string& action, const std::string& path,
                     const std::string& reason) {
  ui_.ask({cannot(action, path, reason), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
  stop(LaunchEnd::aborted);
}

void LaunchRun::check_interrupted() {
  if (interruption()) stop(LaunchEnd::interrupted);
}

void LaunchRun::check_inputs_unchanged() {
  for (const auto& [name, before] : stamps_) {
    auto now = file_stamp(name);
    if (now && *now == before) continue;
    ui_.ask({input_changed(name), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    stop(LaunchEnd::failed);
  }
}

void LaunchRun::run_program(const std::string& program, const CommandLine& cmd, Step step) {
  ui_.progress({step, step == Step::grouper && rhs_records_ > 0 ? 0.0 : -1});
  std::function<void()> tick;
  RhaWatch watch(pmsi::join(w_, s_.base_name + ".rha"));
  if (step == Step::grouper && rhs_records_ > 0) {
    tick = [&] {
      double done = static_cast<double>(watch.lines()) / static_cast<double>(rhs_records_);
      ui_.progress({step, done > 1 ? 1.0 : done});
    };
  }
  step_ = step_name(step);
  auto code = f_.processes().run_and_wait(cmd, tick, f_.program_environment());
  // A program stopped by the interruption ended in failure, which is not
  // to be told as the program's own.
  check_interrupted();
  if (!code) fail("lancer", cmd.parts.front().text, code.error());
  // The grouper's 1 says that it accepted no line, which its report tells:
  // a result, not a failure. Any other code but 0, a signal among them, is.
  bool ended = *code == 0 || (step == Step::grouper && *code == 1);
  if (!ended) {
    ui_.program_failed(program, *code);
    stop(LaunchEnd::failed);
  }
  check_inputs_unchanged();
}

void LaunchRun::sort(const SortJob& job, const std::string& job_file_path, StatTri& stats, Step step) {
  step_ = step_name(step);
  if (auto st = write_job_file(job_file_path, job); !st) fail("créer", job_file_path, st.error());
  if (!engine_) {
    auto e = SortEngine::load(program_dir_);
    if (!e) fail("charger", pmsi::join(program_dir_, pmsi::library_file_name("sortsol")), e.error());
    engine_.emplace(std::move(e.value()));
  }
  ui_.progress({step, -1});
  const bool sorted = engine_->trier(job_file_path, stats, ui_);
  check_interrupted();
  if (!sorted) stop(LaunchEnd::failed);
  check_inputs_unchanged();
}

void LaunchRun::remove(const std::string& path) {
  if (auto st = f_.remove(path); !st) fail("supprimer", path, st.error());
}

void LaunchRun::clean_up() {
  static const char* const names[] = {"srhab.$$$",     "hospmsi.$$$",  "fich1.ssp",
                                      "ANOHOSP1B.SRT", "ANOHOSP1.SRT", "fich2.ssp",
                                      "HOSPMSI1.SRT",  "ANO-PMSI.$$$", "SRHAB.$$$.SRT",
                                      "ANO-PMSI.$$$.SRT"};
  for (const char* n : names) remove(pmsi::join(w_, n));
}

void LaunchRun::rename_if_present(const std::string& from, const std::string& to) {
  if (list_file(from) != Listing::found) return;
  if (auto st = pmsi::rename_file(from, to); !st) fail("renommer", from, st.error());
}

void LaunchRun::busy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  ui_.busy(on);
}

void LaunchRun::status(const char* text) { ui_.status(text); }

}  // namespace detail
}  // namespace kestro
