#pragma once
// Sort jobs: the job files the front end writes for the sort engine,
// and one job run through the engine library loaded from the program
// directory.
#include <string>
#include <vector>

#include "common/dynlib.h"
#include "common/result.h"
#include "kestro/texts.h"
#include "kestro/ui.h"
#include "sortsol/sortsol.h"

namespace kestro {

struct SortJob {
  std::string input;
  std::string output;
  bool blank_after_output = false;  // job 1 writes "OUTPUTFILE(path )"
  std::string log;                  // "" = no LOGFILE line
  std::vector<std::string> keys;    // KEY(...) lines, most significant first
  std::string filter;               // "", "RECORD" or "KEYS"
};

// Job 1: the RHS file into W/$$$in.srt; header_length is 12 for the M1x
// formats, else 0.
SortJob sort_job_rhs(const std::string& rhs, const std::string& travail, int header_length);
// Jobs 2 to 7 of the chaining run. hosp_pmsi is the input of job 4.
SortJob sort_job_chaining(int job, const std::string& travail, const std::string& ano_hosp,
                           const std::string& hosp_pmsi);

// The statement lines, each ended by "\n" (CR LF once written).
std::string job_file_text(const SortJob& job);
// Creates or truncates the job file and writes the statements.
pmsi::Status write_job_file(const std::string& path, const SortJob& job);

// The engine library with the entries the front end calls.
class SortEngine {
 public:
  // Loads sortsol from the program directory.
  static pmsi::Result<SortEngine> load(const std::string& dir);

  // Runs one job as the front end does: create, register the callback that
  // stops the job once kestro-cli is interrupted (interruption()), sort,
  // statistics into stats (size set to 56), free. Every non-zero code but
  // that stop is shown at once in the engine's box and the job goes on as far
  // as it can. Returns true when every call that counts succeeded.
  bool trier(const std::string& job_file_path, StatTri& stats, Ui& ui);

  // The engine's box for a code: its text under "Sort Solution Error".
  void erreurTri(int32_t code, Ui& ui);

 private:
  using Create = int32_t (*)(int32_t*, const char*, InfoTri*);
  using Register = int32_t (*)(int32_t, SSICallback, int32_t);
  using OneHandle = int32_t (*)(int32_t);
  using Stats = int32_t (*)(int32_t, StatTri*);
  using ErrorText = int32_t (*)(int32_t, char*, int32_t*);

  explicit SortEngine(pmsi::DynLib lib) : lib_(std::move(lib)) {}
  pmsi::DynLib lib_;
  Create create_ = nullptr;
  Register register_ = nullptr;
  OneHandle sort_ = nullptr, free_ = nullptr;
  Stats stats_ = nullptr;
  ErrorText error_text_ = nullptr;
};

}  // namespace kestro
