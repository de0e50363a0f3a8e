#pragma once
// The SRHA writer: one stay summary per stay, written at the stay's last RHS,
// and in chaining mode 1 the link line of the HOSP-PMSI file.
#include <array>
#include <cstddef>
#include <string_view>

#include "formats/srha.h"
#include "grouper/run.h"

namespace pmsi {
class TextWriter;
}

namespace grouper {

// Adds an RHS's presence_day_count to the stay: always to the total; to the
// counters of its CM and its GHJ when the CM is below 90 (a grouped RHS). A
// GHJ outside 0-299 (or a CM below 0) has no counter: it is left out of its
// list while its days still count in the total (and in its CM).
void add_presence_days(StayContext& stay, long presence_day_count, int cm, int ghj);

// Run-wide state of the SRHA writer; the driver opens the files.
struct SrhaWriter {
  int mode = kNoChaining;  // ChainingMode
  pmsi::TextWriter* srha = nullptr;  // N.sha (mode 0) or srhab.$$$ (modes 1, 2)
  pmsi::TextWriter* link = nullptr;  // hospmsi.$$$ (mode 1 only)
  long srha_written_count = 0;
};

struct SrhaInput {
  std::string_view record;  // the stay's last RHS as detected
  int rhs_count = 0;        // number of RHS in the stay
  int um_changes = 0;
  long stay_ordinal = 0;
};

// Writes the stay's SRHA line (and in mode 1 its link line), reading from
// `stay` what its first RHS left there, the two stay flags and the days.
// Values that would overflow their field are capped so the line keeps its
// layout: day counts at 999, two-digit counts at 99. Returns 0 (the output line is built
// in a fixed buffer: there is no allocation to fail).
int write_srha(SrhaWriter& writer, const SrhaInput& in, const StayContext& stay);

// Builds the whole SRHA line (60-character fixed part, CM list, GHJ list, no
// line break) into `out`; returns its length. Exposed for tests.
inline constexpr std::size_t kMaxSrhaLine =
    formats::srha::kFixedLength + kCmCount * formats::srha::kCmEntryWidth +
    kGhjCount * formats::srha::kGhjEntryWidth;
std::size_t format_srha(const SrhaInput& in, const StayContext& stay,
                        std::array<char, kMaxSrhaLine>& out);

}  // namespace grouper
