// rhsgen's summary on standard error: what the file holds, in French, as the
// guide has its users read it.
#include <string>

#include "rhsgen/rhsgen.h"

namespace rhsgen {

std::string summary_text(const Summary& s) {
  auto n = [](long v) { return std::to_string(v); };
  std::string t = "rhsgen : " + n(s.lines) + " lignes, " + n(s.stays) + " séjours (M01 " + n(s.per_format[0]) +
                  ", M11 " + n(s.per_format[1]) + ", M02 " + n(s.per_format[2]) + ", M12 " +
                  n(s.per_format[3]) + ", M03 " + n(s.per_format[4]) + ", M13 " + n(s.per_format[5]) + ")";
  t += " ; défauts : format " + n(s.format_faults) + ", bloquants " + n(s.blocking_faults) +
       ", non bloquants " + n(s.non_blocking_faults) + ", suite " + n(s.sequence_faults) +
       " séjours, hors période " + n(s.out_of_period);
  t += " ; codes CCAM anciens : V0 " + n(s.ccam_v0_acts) + ", supprimés " + n(s.ccam_deleted_acts);
  t += " ; groupages lus égaux à ceux de verdan : " + n(s.identical_groupings);
  t += " ; classification : " + (s.classification == "built-in" ? std::string("intégrée") : s.classification);
  return t + "\n";
}

}  // namespace rhsgen
