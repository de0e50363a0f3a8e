#pragma once
// The RHA writer: one anonymous weekly summary per accepted RHS, the
// comparison of the grouping read from the input with the one computed, and
// the geographic coding of postal codes.
#include <array>
#include <cstddef>
#include <string_view>

#include "formats/rha.h"
#include "grouper/run.h"

namespace pmsi {
class Tables;
class TextWriter;
}  // namespace pmsi

namespace grouper {

// Counters of the execution report (process-wide, from 0).
struct GroupingCounters {
  long rha_written_count = 0;
  long identical_count = 0;
  long identical_cm90_count = 0;
  long return_code_diff_count = 0;
  long ghj_ghj_diff_count = 0;
  long ghj_cm90_count = 0;
  long cm90_ghj_count = 0;
  long cm90_cm90_diff_count = 0;
};

// Run-wide state of the RHA writer. The driver opens the files and the
// geographic table and keeps this object for the whole run.
struct RhaWriter {
  pmsi::TextWriter* rha = nullptr;          // N.rha
  pmsi::TextWriter* differences = nullptr;  // N.dif
  const pmsi::Tables* tables = nullptr;     // codegeog.tab; null or not open: fallback codes
  std::array<char, 2> classif_version{{' ', ' '}};  // the run's, from the tree file
  GroupingCounters counters;
};

// One accepted RHS as the RHA writer sees it.
struct RhaInput {
  std::string_view record;          // held record as detected (header removed, not normalised)
  std::string_view grouped_record;  // its version-1 shape (at least 204 characters)
  std::string_view read_grouping;   // 9 characters (9 blanks for M01, M02, M03 lines)
  std::string_view week_monday;     // DDMMYYYY of the record's week
  int cm = 0, ghj = 0, return_code = 0;
  int age_years = 0;
  long delay_days = 0;
  long stay_ordinal = 0;
  int index_in_stay = 0;  // from 0
  bool first_of_stay = false;
  bool last_of_stay = false;
};

// Writes the RHA line of `in` (with its line break) and, when the read and
// computed groupings differ and a grouping was read, the differences line;
// counts the comparison. Reads the stay's first entry_date from `stay` and
// sets its stay_entry_flag / stay_exit_flag to 1 on marker "1".
// Dates that are not valid never satisfy a date comparison: such an
// entry_date gives entry marker "2", such an exit_date never gives exit
// marker "1", and the days from the stay's entry are blank when this
// record's entry_date is blank or the stay's first entry_date is blank or
// not a valid date.
void write_rha(RhaWriter& writer, const RhaInput& in, StayContext& stay);

// Builds the RHA line of `in` into `out` (no line break) and returns its
// length; the line holds at most kMaxRhaLine - 1 characters (acts beyond are
// cut), leaving room for the line break. Sets the stay flags as write_rha
// does. Used by write_rha; exposed for tests and benchmarks.
inline constexpr std::size_t kMaxRhaLine = 4096;
std::size_t format_rha(const RhaWriter& writer, const RhaInput& in, StayContext& stay,
                       std::array<char, kMaxRhaLine>& out);

// Geographic code of a 5-character postal code: 5 characters. Without the
// table, for a postal code without an entry, a department index outside
// 0-1019 or a geographic number of 239,580 or more: the code's first two
// characters followed by "999". "99999" and "99000" (table open) stay as they
// are.
std::array<char, 5> geo_code(const pmsi::Tables* tables, std::string_view postal_code);

}  // namespace grouper
