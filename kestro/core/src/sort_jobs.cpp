/*
 * Builds the descriptions of the sort jobs, writes each as a job file, and runs it through the
 * sort library loaded at run time. sort_job_rhs and sort_job_chaining fill a SortJob, and
 * job_file_text renders it as the statements that write_job_file saves. SortEngine::load resolves
 * the library's six entry points and fails unless it finds all of them. trier then creates a
 * handle from the job file, registers the interruption callback, sorts, reads the statistics and
 * frees the handle, and erreurTri shows each failing code through the Ui.
 */
#include "kestro/sort_jobs.h"

#include <cstring>

#include "common/cp1252.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "formats/sort_keys.h"
#include "kestro/platform.h"

namespace kestro {

namespace {

// The engine's callback: an interrupted kestro-cli stops the job under way.
int32_t stop_when_interrupted(int32_t, int32_t, int32_t) { return interruption() != 0 ? 1 : 0; }

}  // namespace

SortJob sort_job_rhs(const std::string& rhs, const std::string& travail, int h) {
  SortJob s;
  s.input = rhs;
  s.output = pmsi::join(travail, "$$$in.srt");
  s.blank_after_output = true;
  // Stay number, year and week of the week field, entry and exit dates.
  for (const formats::SortKey& key : formats::kRhsSortKeys)
    s.keys.push_back(formats::key_text(key, static_cast<std::size_t>(h)));
  return s;
}

// Jobs 2 to 7 select rows[job - 2]: job 4, for example, takes rows[2], whose input is the caller's
// hosp_pmsi. Jobs 3 and 6 read what jobs 2 and 5 wrote, so each RECORD pass runs before its KEYS
// pass.
SortJob sort_job_chaining(int job, const std::string& w, const std::string& ano_hosp,
                           const std::string& hosp_pmsi) {
  struct Row {
    const char* input;  // nullptr: given by the caller
    const char* output;
    formats::SortKey key;
    const char* filter;
  };
  static constexpr Row rows[] = {
      {nullptr, "anohosp1b.srt", formats::kAnoHospSortKey, "RECORD"},          // 2
      {"anohosp1b.srt", "anohosp1.srt", formats::kAnoHospSortKey, "KEYS"},     // 3
      {nullptr, "hospmsi1.srt", formats::kHospPmsiSortKey, "RECORD"},          // 4
      {"ano-pmsi.$$$", "ano-pmsi.$$$.srt1", formats::kAnoPmsiSortKey, "RECORD"},  // 5
      {"ano-pmsi.$$$.srt1", "ano-pmsi.$$$.srt", formats::kAnoPmsiSortKey, "KEYS"},  // 6
      {"srhab.$$$", "srhab.$$$.srt", formats::kSrhaSortKey, "RECORD"},         // 7
  };
  const Row& r = rows[job - 2];
  SortJob s;
  // A row without an input means job 2 reads ano_hosp; any other such row reads hosp_pmsi.
  s.input = r.input ? pmsi::join(w, r.input) : (job == 2 ? ano_hosp : hosp_pmsi);
  s.output = pmsi::join(w, r.output);
  s.log = pmsi::join(w, "etape1.err");
  s.keys = {formats::key_text(r.key)};
  s.filter = r.filter;
  return s;
}

// Example: an input "a", an output "b" and no blank give "INPUTFILE(a)" and "OUTPUTFILE(b)".
// LOGFILE and FILTER are written only when set, so the RHS job has neither.
std::string job_file_text(const SortJob& s) {
  std::string t = "INPUTFILE(" + s.input + ")\n";
  t += "OUTPUTFILE(" + s.output + (s.blank_after_output ? " )\n" : ")\n");
  t += "FILETYPE(DELIMITED,\"0x00\" ,\"0x0D,0x0A\")\n";
  if (!s.log.empty()) t += "LOGFILE(" + s.log + ",TRUE)\n";
  for (const auto& k : s.keys) t += k + "\n";
  if (!s.filter.empty()) t += "FILTER(DUPLICATES," + s.filter + ")\n";
  return t;
}

pmsi::Status write_job_file(const std::string& path, const SortJob& job) {
  auto w = pmsi::TextWriter::open(path);
  if (!w) return pmsi::Error{w.error()};
  // Paths are the file system's bytes; the fixed statements are ASCII.
  w->write(job_file_text(job));
  if (!w->close()) return pmsi::Error{"write failed"};
  return {};
}

pmsi::Result<SortEngine> SortEngine::load(const std::string& dir) {
  auto lib = pmsi::DynLib::load(dir, "sortsol");
  if (!lib) return pmsi::Error{lib.error()};
  SortEngine e(std::move(lib.value()));
  auto c = e.lib_.function<Create>("SSICreateFromFile");
  auto r = e.lib_.function<Register>("SSIRegisterCallback");
  auto so = e.lib_.function<OneHandle>("SSISort");
  auto st = e.lib_.function<Stats>("SSIGetStats");
  auto fr = e.lib_.function<OneHandle>("SSIFree");
  auto er = e.lib_.function<ErrorText>("SSIGetErrorMessage");
  // The six lookups are checked in the order listed; the first that failed gives the error, and no
  // partly filled engine is returned.
  for (const std::string* err :
       {c ? nullptr : &c.error(), r ? nullptr : &r.error(), so ? nullptr : &so.error(),
        st ? nullptr : &st.error(), fr ? nullptr : &fr.error(), er ? nullptr : &er.error()})
    if (err) return pmsi::Error{*err};
  e.create_ = *c;
  e.register_ = *r;
  e.sort_ = *so;
  e.stats_ = *st;
  e.free_ = *fr;
  e.error_text_ = *er;
  return e;
}

// Zeroing the buffer and passing 255 of its 256 bytes keeps the last byte a terminator, whatever
// length the engine writes.
void SortEngine::erreurTri(int32_t code, Ui& ui) {
  char text[256];
  std::memset(text, 0, sizeof text);
  int32_t length = 255;
  error_text_(code, text, &length);
  ui.ask({pmsi::cp1252_to_utf8(text), kSortErrorTitle, pmsi::Icon::none, pmsi::Buttons::ok});
}

bool SortEngine::trier(const std::string& job_file_path, StatTri& stats, Ui& ui) {
  stats.size = sizeof(StatTri);
  InfoTri info;
  std::memset(&info, 0, sizeof info);
  info.size = sizeof(InfoTri);
  int32_t handle = 0;
  // A failed create leaves no handle, so there is nothing to free.
  if (int32_t rc = create_(&handle, job_file_path.c_str(), &info); rc != 0) {
    erreurTri(rc, ui);
    return false;
  }
  // Registered before the sort, so an interruption during the sort makes the callback return 1 and
  // stops the job.
  register_(handle, stop_when_interrupted, 0);
  if (int32_t rc = sort_(handle); rc != 0) {
    // A job stopped by an interruption is no failure of the engine's to show.
    if (!(rc == SSI_ERR_STOPPED && interruption())) erreurTri(rc, ui);
    free_(handle);
    return false;
  }
  bool ok = true;
  // The engine leaves the caller's record unchanged when it fails.
  if (int32_t rc = stats_(handle, &stats); rc != 0) {
    erreurTri(rc, ui);
    ok = false;
  }
  if (int32_t rc = free_(handle); rc != 0) {
    erreurTri(rc, ui);
    ok = false;
  }
  return ok;
}

}  // namespace kestro
