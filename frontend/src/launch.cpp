// "Lancer ": the checks, the grouping step, and the common steps of a launch
// (programs, sort jobs, deletions) with their failure handling.
#include <filesystem>

#include "common/cp1252.h"
#include "common/paths.h"
#include "frontend/first_line.h"
#include "frontend/work_lock.h"
#include "launch_run.h"

namespace kestro {

// If the working folder's lock cannot be taken, the launch is refused with nothing done. Otherwise
// the lock lives until this function returns, after run() has finished every step.
LaunchEnd Frontend::lancer() {
  // Held until the last program of the launch has ended.
  auto lock = WorkLock::take(*this);
  if (!lock) return LaunchEnd::refused;
  detail::LaunchRun run(*this);
  return run.run();
}

namespace detail {

namespace {

// A name counts as given only when it is neither empty nor the "*.*" pattern.
bool given(const std::string& name) { return !name.empty() && name != "*.*"; }

// Estimates the records that the grouper has written so far: the file's size
// over the mean line length of its first block, read once (reading the whole
// file as it grows would cost as much as writing it).
class RhaWatch {
 public:
  explicit RhaWatch(std::string path) : path_(std::move(path)) {}
  // Returns 0 until the file holds at least one whole line. After that, the mean line length from
  // the first 64 KiB is measured once and reused. For example, 50 lines ending at byte 5000 give a
  // length of 100, so a file of 10000 bytes counts as 100 lines.
  long lines() {
    std::error_code ec;
    auto size = std::filesystem::file_size(pmsi::resolve(path_), ec);
    if (ec || size == 0) return 0;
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
    return static_cast<long>(static_cast<double>(size) / line_length_);
  }

 private:
  std::string path_;
  double line_length_ = 0;
};

}  // namespace

// The log and error frame files are placed in the working folder and start with no writer open.
LaunchRun::LaunchRun(Frontend& f)
    : f_(f),
      ui_(f.ui()),
      s_(f.state()),
      appli_(f.repertoireAppli()),
      w_(f.repertoireTravail()),
      log_{pmsi::join(w_, "etape1.log"), {}},
      err_{pmsi::join(w_, "etape1.err"), {}} {}

// Copies the three names from the form, deletes leftover work files, and then picks modeChainage.
// It is 2 when ANO-HOSP and HOSP-PMSI are both given with check1, 1 when ANO-HOSP is given without
// check1, and 0 after the user agrees to run without chaining.
LaunchEnd LaunchRun::run() {
  try {
    s_.fichierRHS = s_.txtRHS;
    s_.fichierAnoHosp = s_.txtAnohosp;
    s_.fichierHospPmsi = s_.txtHospmsi;
    // The leftover files are deleted even when the launch is refused just below.
    nettoyer();
    s_.nomBase = base_name(s_.fichierRHS);
    s_.modeChainage = 1;
    if (s_.fichierRHS.empty()) {
      refuse("Fichier de RHS non renseigné", Control::txtRHS);
      return LaunchEnd::refused;
    }
    if (given(s_.fichierAnoHosp)) {
      if (s_.check1 && given(s_.fichierHospPmsi)) {
        s_.modeChainage = 2;
      } else if (s_.check1) {
        refuse("Nom du fichier HOSP-PMSI non renseigné", Control::txtHospmsi);
        return LaunchEnd::refused;
      }
    } else if (s_.check1 && given(s_.fichierHospPmsi)) {
      refuse("Nom du fichier ANO-HOSP non renseigné", Control::txtAnohosp);
      return LaunchEnd::refused;
    } else {
      Answer a = ui_.message({"Voulez allez lancer VERDAN sans faire de chainage", kTitle,
                              Icon::none, Buttons::ok_cancel});
      if (a != Answer::ok) {
        ui_.focus(Control::txtAnohosp);
        return LaunchEnd::refused;
      }
      s_.modeChainage = 0;
    }

    // A refused RHS file ends the launch: there is nothing to chain.
    if (groupage() == Grouping::refused) return LaunchEnd::refused;

    if (s_.modeChainage == 1 || s_.modeChainage == 2) {
      // In mode 1 no HOSP-PMSI file is given, so HOSPMSI.$$$ in the working folder is used as the
      // HOSP-PMSI name.
      if (s_.modeChainage == 1) s_.fichierHospPmsi = pmsi::join(w_, "HOSPMSI.$$$");
      // A separator that Windows-1252 cannot hold is written as a no-break space.
      separator_ = thousands_separator();
      if (!pmsi::utf8_to_cp1252(separator_)) separator_ = "\xC2\xA0";
      etape1();
      etape2();
      busy(false);
      closing_steps();
    }
  } catch (const LaunchAborted&) {
    log_.writer.reset();
    err_.writer.reset();
    busy(false);
    return LaunchEnd::aborted;
  }
  busy(false);
  // A refusal takes precedence over a failure. failed_ is set by a non-zero exit code, a failed
  // sort or a missing grouping report.
  if (refused_) return LaunchEnd::refused;
  return failed_ ? LaunchEnd::failed : LaunchEnd::completed;
}

LaunchRun::Grouping LaunchRun::groupage() {
  s_.fichierRHS = s_.txtRHS;
  if (incorrect_name(s_.fichierRHS)) {
    refuse("Nom de Fichier incorrect", Control::txtRHS);
    return Grouping::refused;
  }
  if (!f_.existe(s_.fichierRHS, 1)) {
    refuse("Fichier introuvable !", Control::txtRHS);
    return Grouping::refused;
  }
  auto first = read_first_line(s_.fichierRHS, 12);
  // fail never returns, so first is known to hold a value from here on.
  if (!first) fail("ouvrir", s_.fichierRHS, first.error());
  // The file type is the three characters at offset 9 of the first line. A shorter line gives an
  // empty code, which the check below refuses.
  std::string code = first->head.size() > 9 ? first->head.substr(9, 3) : std::string();
  static const char* const known[] = {"M01", "M11", "M12", "M02", "M13", "M03"};
  bool ok = false;
  for (const char* k : known) ok = ok || code == k;
  if (!ok) {
    refuse("Attention ! type de fichier incorrect (1er enregistrement) : " + code +
               "\r\nType attendu est M01 ou M11 ",
           Control::txtRHS);
    return Grouping::refused;
  }
  // h is 12 for the codes whose second character is '1' (M11, M12, M13) and 0 for M01, M02 and
  // M03. It is passed to the RHS sort job.
  int h = code[1] == '1' ? 12 : 0;

  status("Tri du fichier de RHS");
  std::string sorted = pmsi::join(w_, "$$$in.srt");
  supprimer(sorted);
  std::string spec_path = pmsi::join(appli_, "fich1.ssp");
  busy(true);
  status("Lancement de VERDAN ...");
  StatTri stats{};
  trier(sort_job_rhs(s_.fichierRHS, w_, h), spec_path, stats, Step::sort_rhs);
  // -1 when the sort read no records, which turns off the grouping progress fraction in executer.
  rhs_records_ = stats.records_read > 0 ? stats.records_read : -1;

  std::string semester = s_.semester_index == 1 ? "2" : "1";
  // Any semester index other than 1 gives "1", and a year index outside 0 to 5 falls back to entry
  // 3 of kYears.
  std::string year = kYears[s_.year_index >= 0 && s_.year_index < 6 ? s_.year_index : 3];
  CommandLine cmd{{{pmsi::join(appli_, "verdan"), true},
                   {s_.fichierRHS, true},
                   {s_.nomBase, true},
                   {semester, false},
                   {year, false},
                   {std::to_string(s_.modeChainage), false}}};
  executer("verdan", cmd, Step::grouper);
  busy(false);
  std::string report = pmsi::join(w_, s_.nomBase + ".log");
  // A missing report marks the launch failed, yet the grouping still counts as done and visualiser
  // is still called.
  if (list_file(report) != Listing::found) failed_ = true;
  f_.visualiser(report);
  return Grouping::done;
}

void LaunchRun::refuse(const std::string& text, Control focus) {
  ui_.message({text, kTitle, Icon::stop, Buttons::ok});
  ui_.focus(focus);
  refused_ = true;
}

void LaunchRun::fail(const std::string& action, const std::string& path,
                     const std::string& reason) {
  // "Impossible d'ouvrir", "Impossible de lancer".
  bool vowel = action.rfind("o", 0) == 0 || action.rfind("é", 0) == 0;
  ui_.message({std::string(vowel ? "Impossible d'" : "Impossible de ") + action + " " + path + " : " + reason, kTitle, Icon::stop,
               Buttons::ok});
  throw LaunchAborted{};
}

// Only the grouper step with a known record count shows a fraction: tick divides the lines
// estimated in the RHA file by the RHS records, capped at 1. A program that cannot start aborts
// the launch, while a non-zero exit only marks it failed.
void LaunchRun::executer(const std::string& program, const CommandLine& cmd, Step step) {
  ui_.progress({step, step == Step::grouper && rhs_records_ > 0 ? 0.0 : -1});
  std::function<void()> tick;
  RhaWatch watch(pmsi::join(w_, s_.nomBase + ".rha"));
  if (step == Step::grouper && rhs_records_ > 0) {
    tick = [&] {
      double done = static_cast<double>(watch.lines()) / static_cast<double>(rhs_records_);
      ui_.progress({step, done > 1 ? 1.0 : done});
    };
  }
  auto code = f_.processes().run_and_wait(cmd, tick);
  if (!code) fail("lancer", cmd.parts.front().text, code.error());
  if (*code != 0) {
    failed_ = true;
    ui_.program_failed(program, *code);
  }
}

// Writes the spec file, loads the sort engine on first use and keeps it for later sorts. A failed
// spec write or engine load aborts the launch, while a failed sort only sets failed_.
void LaunchRun::trier(const SortSpec& spec, const std::string& spec_path, StatTri& stats,
                      Step step) {
  if (auto st = write_spec(spec_path, spec); !st) fail("créer", spec_path, st.error());
  if (!engine_) {
    auto e = SortEngine::load(appli_);
    if (!e) fail("charger", pmsi::join(appli_, pmsi::library_file_name("sortsol")), e.error());
    engine_.emplace(std::move(e.value()));
  }
  ui_.progress({step, -1});
  if (!engine_->trier(spec_path, stats, ui_)) failed_ = true;
}

// Any deletion error aborts the launch with the path and the reason.
void LaunchRun::supprimer(const std::string& path) {
  if (auto st = f_.supprimer(path); !st) fail("supprimer", path, st.error());
}

void LaunchRun::nettoyer() {
  static const char* const names[] = {"srhab.$$$",     "hospmsi.$$$",  "fich1.ssp",
                                      "ANOHOSP1B.SRT", "ANOHOSP1.SRT", "fich2.ssp",
                                      "HOSPMSI1.SRT",  "ANO-PMSI.$$$", "SRHAB.$$$.SRT",
                                      "ANO-PMSI.$$$.SRT"};
  for (const char* n : names) supprimer(pmsi::join(w_, n));
}

// Does nothing unless from is a regular file. Otherwise a rename error aborts the launch with its
// message.
void LaunchRun::rename_if_present(const std::string& from, const std::string& to) {
  if (list_file(from) != Listing::found) return;
  std::error_code ec;
  std::filesystem::rename(pmsi::resolve(from), pmsi::resolve(to), ec);
  if (ec) fail("renommer", from, ec.message());
}

// Only changes are forwarded, so the repeated busy(false) calls in run reach the UI at most once.
void LaunchRun::busy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  ui_.busy(on);
}

void LaunchRun::status(const char* text) { ui_.status(text); }

}  // namespace detail
}  // namespace kestro
