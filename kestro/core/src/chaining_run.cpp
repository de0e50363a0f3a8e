// The chaining run: steps 1 and 2 with their sort jobs, the frame of the
// chaining report and error file, and the closing steps.
#include <cerrno>

#include "common/cp1252.h"
#include "common/paths.h"
#include "formats/chaining_files.h"
#include "common/reasons.h"
#include "kestro/first_line.h"
#include "launch_run.h"

namespace kestro::detail {

namespace {

// A separator of 65 dashes, used in both the report and the error file.
const std::string D(65, '-');
// Written to the error file after a job that removed no record.
constexpr char kNoDuplicate[] = " => Aucun doublon détecté";

}  // namespace

// Returns false after refusing the launch with a message on the control given by focus. The name
// is checked first, then that the file exists, then its stamp is recorded and its first line is
// read.
bool LaunchRun::check_key_file(const std::string& name, Control focus, std::size_t expected_length,
                               const char* kind) {
  if (incorrect_name(name) || unsafe_name(name)) {
    refuse(kIncorrectFileName, focus);
    return false;
  }
  if (!f_.exists(name, 1)) {
    refuse(kInputNotFound, focus);
    return false;
  }
  remember_stamp(name);
  auto first = read_first_line(name, 0);
  if (!first) fail("ouvrir", name, first.error());
  // The first line must have the exact record length of the file kind; otherwise the message gives
  // both the expected and the found length.
  if (first->length != expected_length) {
    refuse(kWrongKeyFile + std::string(kind) + wrong_key_file_length(expected_length, first->length), focus);
    return false;
  }
  return true;
}

void LaunchRun::etape1() {
  step_ = step_name(Step::sort_ano_hosp);
  // Checked before the launch began; checked again, as the file may have gone.
  if (!check_key_file(s_.ano_hosp_file, Control::ano_hosp, formats::ano_hosp::length, "ANO-HOSP")) stop(LaunchEnd::failed);
  // The date is taken once and shared by both headers.
  date_ = format_now();
  frame_created_ = true;
  // Step 1 starts both frame files afresh; step 2 opens them in append mode.
  open_frame(log_, pmsi::WriteMode::truncate);
  open_frame(err_, pmsi::WriteMode::truncate);
  busy(true);
  status(kStatusSortAnoHosp);

  for (const std::string& t :
       {D, std::string("                 CHAINAGE DES DONNEES PMSI SSR PUBLIC "), std::string(),
        std::string("Version Etape1 : 2.0"), std::string("Version Etape2 : 2.0"),
        "Date de traitement : " + date_, std::string(),
        std::string("Pour retrouver les enregistrements posant problèmes, visualiser le "),
        std::string("fichier d'erreur (Menu Visualiser/Erreurs Chainage)"), std::string(),
        std::string("---------****** FUSION ANO-HOSP et HOSP-PMSI ******---------------"),
        std::string(" Tri du fichier ANO-HOSP "), std::string()})
    line(log_, t);
  for (const std::string& t :
       {D, std::string(" CHAINAGE DES DONNEES PMSI PUBLIC "), std::string(),
        std::string("Version Etape1 : 2.0"), std::string("Version Etape2 : 2.0"),
        "Date de traitement : " + date_, std::string(),
        std::string("---------***** FUSION ANO-HOSP et HOSP-PMSI ******---------------"),
        std::string(" Tri du fichier ANO-HOSP "), std::string(),
        std::string(" -  DETECTION DES DOUBLONS PARFAITS "), std::string()})
    line(err_, t);

  // a and b are reused, so a holds the figures of job 2 and then job 4, which is why each counts()
  // call follows its own jobs.
  StatTri a{}, b{};

  // Jobs 2 and 3 both sort ANO-HOSP with the job file fich1.ssp: 2 for exact duplicates, 3 for
  // duplicates on the stay number.
  chaining_job(2, "fich1.ssp", a, Step::sort_ano_hosp);
  if (a.records_removed == 0) line(err_, kNoDuplicate);
  line(err_, "");
  line(err_, " -  DETECTION DES DOUBLONS SUR N° HOSP");
  line(err_, "");
  chaining_job(3, "fich1.ssp", b, Step::sort_ano_hosp);
  if (b.records_removed == 0) line(err_, kNoDuplicate);
  // Logs read, written and removed for both ANO-HOSP jobs; written is reads minus the removals of
  // both jobs.
  counts(a, &b, "HOSP");

  status(kStatusSortHospPmsi);
  for (const std::string& t : {std::string(), D, std::string("  Tri du fichier HOSP-PMSI "), std::string()})
    line(log_, t);
  for (const std::string& t : {std::string(), D, std::string("  Tri du fichier HOSP-PMSI "), std::string(),
                               std::string(" - DETECTION DES DOUBLONS PARFAITS "), std::string()})
    line(err_, t);

  chaining_job(4, "fich2.ssp", a, Step::sort_hosp_pmsi);
  if (a.records_removed == 0) {
    line(err_, kNoDuplicate);
    line(err_, "");
  }
  for (const std::string& t : {std::string(), D, std::string(" Fusion ANO-HOSP / HOSP-PMSI "), std::string()})
    line(err_, t);
  counts(a, nullptr, nullptr);
  for (const std::string& t : {std::string(), D, std::string(" Fusion ANO-HOSP / HOSP-PMSI "), std::string()})
    line(log_, t);

  // Both frames are closed before etape1 runs, so all their lines are written out first.
  close_frame(log_);
  close_frame(err_);
  status(kStatusEtape1);
  CommandLine cmd{{{pmsi::join(program_dir_, "etape1"), true},
                   {pmsi::join(w_, "anohosp1.srt"), true},
                   {pmsi::join(w_, "hospmsi1.srt"), true}}};
  run_program("etape1", cmd, Step::etape1);
}

void LaunchRun::etape2() {
  step_ = step_name(Step::sort_hosp_pmsi);
  if (s_.use_hosp_pmsi) {
    // The HOSP-PMSI file is only checked when the run uses it; stamps are then compared with those
    // recorded earlier.
    if (!check_key_file(s_.hosp_pmsi_file, Control::hosp_pmsi, formats::hosp_pmsi::length, "HOSP-PMSI")) stop(LaunchEnd::failed);
    check_inputs_unchanged();
  }
  open_frame(log_, pmsi::WriteMode::append);
  open_frame(err_, pmsi::WriteMode::append);
  busy(true);
  status(kStatusSortAnoHosp);

  for (const std::string& t :
       {std::string(), std::string("---------****** FUSION ANO-PMSI et SRHA Mod ******---------------"),
        std::string("  Tri du fichier ANO-PMSI "), std::string()})
    line(log_, t);
  for (const std::string& t :
       {std::string(), std::string("---------****** FUSION ANO-PMSI et SRHA Mod ******---------------"),
        std::string("  Tri du fichier ANO-PMSI "), std::string(" - DETECTION DES DOUBLONS PARFAITS "),
        std::string()})
    line(err_, t);

  StatTri a{}, b{};

  chaining_job(5, "fich1.ssp", a, Step::sort_ano_pmsi);
  if (a.records_removed == 0) line(err_, kNoDuplicate);
  line(err_, "");
  line(err_, "- DETECTION DES DOUBLONS SUR N° SSR ");
  line(err_, "");
  chaining_job(6, "fich1.ssp", b, Step::sort_ano_pmsi);
  // The intermediate file is removed once job 6 has run.
  remove(pmsi::join(w_, "ano-pmsi.$$$.srt1"));
  if (b.records_removed == 0) line(err_, kNoDuplicate);
  counts(a, &b, "SSR");

  status(kStatusSortRha);
  for (const std::string& t : {std::string(), D, std::string(" Tri du fichier SRHA mod ")})
    line(log_, t);
  for (const std::string& t : {std::string(), D,
                               std::string("                   Tri du fichier SRHA mod "), std::string(),
                               std::string(" - DETECTION DES DOUBLONS PARFAITS"), std::string()})
    line(err_, t);

  chaining_job(7, "fich2.ssp", a, Step::sort_srha);
  if (a.records_removed == 0) line(err_, kNoDuplicate);
  for (const std::string& t : {std::string(), D, std::string("  Fusion ANO-PMSI / SRHA mod "), std::string()})
    line(err_, t);
  counts(a, nullptr, nullptr);
  for (const std::string& t : {std::string(), D, std::string("  Fusion ANO-PMSI / SRHA mod "), std::string()})
    line(log_, t);

  close_frame(log_);
  close_frame(err_);
  status("Association des fichiers ANO-PMSI et SRHA modifié");
  CommandLine cmd{{{pmsi::join(program_dir_, "etape2"), true}, {s_.base_name, true}}};
  run_program("etape2", cmd, Step::etape2);
  // Only step 2 clears the busy state.
  busy(false);
}

void LaunchRun::closing_steps() {
  step_ = kStepEndOfChaining;
  clean_up();
  // Any earlier output is removed before renaming, so the renamed frame files take those names.
  s_.chaining_errors = pmsi::join(w_, s_.base_name + ".chainage.err");
  s_.chaining_log = pmsi::join(w_, s_.base_name + ".chainage.log");
  remove(s_.chaining_errors);
  remove(s_.chaining_log);
  rename_if_present(log_.path, s_.chaining_log);
  rename_if_present(err_.path, s_.chaining_errors);
  // The log is shown even when listing fails, but the run then stops as failed.
  bool reported = list_file(s_.chaining_log) == Listing::found;
  f_.show(s_.chaining_log);
  if (!reported) stop(LaunchEnd::failed);
  ui_.ask({launch_done(w_), kTitle, pmsi::Icon::information, pmsi::Buttons::ok});
}

// The figures of a sort: records read, written, and removed by job A's filter
// and, when given, by job B's (the same key, "N° key").
void LaunchRun::counts(const StatTri& a, const StatTri* b, const char* key) {
  // With no job B, nothing is subtracted for it and no line is written for its key.
  long long removed_b = b ? b->records_removed : 0;
  line(log_, "Nombre d'enregistrements lus : " + count(a.records_read));
  // For example, 100 read with 3 and 2 removed gives 97 written.
  line(log_, "Nombre d'enregistrements écrits : " +
                 count(static_cast<long long>(a.records_read) - a.records_removed - removed_b));
  line(log_, "Nombre de doublons parfaits : " + count(a.records_removed));
  if (b) line(log_, std::string("Nombre de doublons sur N° ") + key + " : " + count(removed_b));
}

// One of jobs 2 to 7: the error file is closed while the engine appends its
// report to it.
void LaunchRun::chaining_job(int job, const char* job_file_name, StatTri& stats, Step step) {
  // The error file must be closed before the sort, as the engine appends its report to it; it is
  // reopened afterwards in append mode.
  close_frame(err_);
  sort(sort_job_chaining(job, w_, s_.ano_hosp_file, s_.hosp_pmsi_file), pmsi::join(w_, job_file_name), stats,
       step);
  open_frame(err_, pmsi::WriteMode::append);
}

void LaunchRun::open_frame(FrameFile& f, pmsi::WriteMode mode) {
  auto w = pmsi::TextWriter::open(f.path, mode);
  if (!w) fail("ouvrir", f.path, w.error());
  f.writer.emplace(std::move(w.value()));
}

void LaunchRun::close_frame(FrameFile& f) {
  // Returns at once when the frame is not open, as after an earlier close.
  if (!f.writer) return;
  // errno is cleared so that any value seen after close() comes from it; EIO is used when close
  // fails without setting errno.
  errno = 0;
  bool ok = f.writer->close();
  const int err = errno;
  // The writer is dropped even on failure, so a later close_frame does nothing.
  f.writer.reset();
  if (!ok) fail("écrire", f.path, pmsi::errno_reason(err ? err : EIO));
}

void LaunchRun::line(FrameFile& f, const std::string& utf8) {
  // The frame must be open, since writer is dereferenced without a check.
  f.writer->text(utf8);
  f.writer->write("\n");
}

std::string LaunchRun::count(long long v) const { return format_count(v, separator_); }

}  // namespace kestro::detail
