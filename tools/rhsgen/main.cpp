// rhsgen: words -> options -> generator -> exit code.
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/process.h"
#include "rhsgen/rhsgen.h"

int main(int argc, char** argv) {
  if (auto done = pmsi::answer_help_or_version(argc, argv, "rhsgen", rhsgen::help_text())) return *done;
  std::vector<std::string_view> words(argv + 1, argv + argc);
  auto options = rhsgen::parse_options(words);
  if (!options) {
    std::fprintf(stderr, "rhsgen: error: %s\n", options.error().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(rhsgen::help_text().c_str(), stdout);
    return 0;
  }
  // The table files lie beside the programs, rhsgen among them.
  if (options->tables.empty()) options->tables = pmsi::executable_dir(argc > 0 ? argv[0] : "");
  auto summary = rhsgen::run(options.value());
  if (!summary) {
    std::fprintf(stderr, "rhsgen: error: %s\n", summary.error().c_str());
    return 1;
  }
  const rhsgen::Summary& s = summary.value();
  std::fprintf(stderr,
               "rhsgen: %ld lines, %ld stays (M01 %ld, M11 %ld, M02 %ld, M12 %ld, M03 %ld, M13 %ld); "
               "faults: format %ld, blocking %ld, non-blocking %ld, sequence %ld stays, "
               "out of period %ld; old CCAM codes: V0 %ld, deleted %ld; read groupings as verdan's: %ld; "
               "classification: %s\n",
               s.lines, s.stays, s.per_format[0], s.per_format[1], s.per_format[2], s.per_format[3],
               s.per_format[4], s.per_format[5], s.format_faults, s.blocking_faults,
               s.non_blocking_faults, s.sequence_faults, s.out_of_period, s.ccam_v0_acts,
               s.ccam_deleted_acts, s.identical_groupings, s.classification.c_str());
  return 0;
}
