#pragma once
// The Bilan of a launch: what the files a launch leaves in the working folder
// say about it (the report N.log, N.fmt.err, N.suite.err, N.dif, N.rha, and
// the chaining report and error file when the launch chained), counted and
// explained. Read from those files only, line by line: memory does not grow
// with the size of the launch. No Qt: the window, kestro-cli and the tests
// all use this model. Its texts are UTF-8: what the files hold is decoded
// from Windows-1252 as it is read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kestro {

// What the controls check, for one error code they can produce.
struct CodeInfo {
  int code = 0;
  bool blocking = true;          // blocking: the week is not grouped
  std::string_view field;        // the field concerned, in French
  std::string_view description;  // what the control checks, in French
};

// Every code the controls can produce, by code; nothing for any other code.
// A week that a blocking control stopped is reported as GHJ 900 with the
// control's code: it is keyed by that code (1 to 82). Any other week that
// could not be grouped (the tree walk failed, the week is outside the period)
// is keyed by GHJ x 100 + return code: 90401 to 90403, 90496.
std::span<const CodeInfo> all_codes();
const CodeInfo* code_info(int code);
inline constexpr int kControlGhj = 900;
inline constexpr int grouping_code_key(int ghj, int return_code) {
  return ghj == kControlGhj ? return_code : ghj * 100 + return_code;
}
// The code as the user reads it: "47" for a control, "904-96" for the others.
std::string code_label(int code);

// One record concerned by an error code.
struct BilanRecord {
  std::int64_t line = 0;  // line number in the RHS file, as the report gives it
  std::string stay;       // stay number
  std::string week;       // week, as the report gives it
  std::string value;      // the field's value where the files hold it, else empty
};

struct BilanCode {
  int code = 0;
  std::int64_t count = 0;
  bool blocking = true;
  const CodeInfo* info = nullptr;  // nullptr for a code the table does not know
  // The first kMaxRecordsPerCode records; count says how many there are.
  std::vector<BilanRecord> records;
};
inline constexpr std::size_t kMaxRecordsPerCode = 1000;

// A major category (CM) or a day group (GHJ) and its weeks.
struct BilanShare {
  std::string key;
  std::int64_t weeks = 0;
  double percent = 0;  // of the weeks grouped
};

// Weeks that the file's own grouping and ours classify differently.
struct BilanDifference {
  std::string read;      // the sender's grouping
  std::string computed;  // ours
  std::int64_t weeks = 0;
};

// -1 where the files of the launch do not say.
struct BilanCounts {
  std::int64_t rhs_read = -1;
  std::int64_t stays = -1;
  std::int64_t weeks_grouped = -1;
  std::int64_t weeks_blocking = -1;
  std::int64_t weeks_warning = -1;
  std::int64_t out_of_period = -1;
  std::int64_t format_errors = -1;
  std::int64_t sequence_errors = -1;
  std::int64_t same_grouping = -1;
  double same_grouping_percent = 0;
};

// The report's comparison of the sender's grouping with ours, in weeks.
struct BilanComparison {
  std::int64_t ghj_ghj = -1;       // GHJ xxx read, another GHJ computed
  std::int64_t ghj_cm90 = -1;      // a GHJ read, CM 90 computed
  std::int64_t cm90_ghj = -1;      // CM 90 read, a GHJ computed
  std::int64_t cm90_cm90 = -1;     // CM 90 both, another group
  std::int64_t return_code = -1;   // same CM 90 group, another return code
};

// A finding of a file that lists them by kind: the sequence checks (keyed by
// their message) or the chaining programs (keyed by their code, "A10").
struct BilanFinding {
  std::string code;
  std::string text;
  std::int64_t count = 0;
};

struct BilanChainingStep {
  std::int64_t linked = -1;
  std::int64_t not_linked = -1;
};

struct Bilan {
  std::string base;      // N: the launch's output name
  std::string work_dir;  // where its files were read
  std::string rhs_file;  // the RHS file, as the report names it
  BilanCounts counts;
  bool chained = false;
  BilanChainingStep etape1, etape2;
  std::vector<BilanCode> codes;  // most frequent first
  std::vector<BilanShare> cms;   // every CM met, most weeks first
  std::vector<BilanShare> ghjs;  // the kTopGroups most frequent GHJ
  std::int64_t differing_weeks = 0;
  std::vector<BilanDifference> differences;  // most frequent first
  BilanComparison comparison;  // from the report, when the file held groupings
  // The first kMaxRecordsPerCode lines that format detection rejected (value:
  // why); counts.format_errors says how many there are.
  std::vector<BilanRecord> format_records;
  std::vector<BilanFinding> sequence_findings;  // most frequent first
  std::vector<BilanFinding> chaining_findings;  // most frequent first
};
inline constexpr std::size_t kTopGroups = 20;

struct BilanProgress {
  std::function<void(int percent)> percent;  // 0..100, now and then
  const std::atomic<bool>* cancel = nullptr;
};

// The base name of the last launch in work_dir (the newest report N.log);
// nothing when there is none.
std::optional<std::string> last_launch_base(const std::string& work_dir);

// The Bilan of the launch of base name base. An error (in French) when its
// report is missing or unreadable.
pmsi::Result<Bilan> build_bilan(const std::string& work_dir, const std::string& base,
                                const BilanProgress& progress = {});

// The Bilan as a readable French summary, for a terminal (UTF-8).
std::string bilan_text(const Bilan& b);
// The Bilan as a spreadsheet file: semicolon-separated, Windows-1252, CR LF.
std::string bilan_csv(const Bilan& b);
// The Bilan for scripts: JSON, UTF-8 (schema in docs).
std::string bilan_json(const Bilan& b);

}  // namespace kestro
