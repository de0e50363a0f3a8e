// The five table files: the first byte picks the table, the rest takes its
// place beside the four demo ones. Then what a run does with them: the
// start-up check, the lazy opening, the lookups and the tree walk of a few
// sample weekly summaries, and the geographic lookups.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "grouper/group.h"
#include "grouper/tables.h"
#include "support.h"

namespace {

const char* const kTables[] = {"arbressr.tab", "diag10sr.tab", "actecssr.tab", "ccamcssr.tab", "codegeog.tab"};

struct Setup {
  fuzz::fs::path dir;
  std::string dir_text;  // with its trailing separator, as the driver gives it
  std::vector<std::string> originals;
  std::vector<std::string> records;  // detected records: leading grouping removed
};

const Setup& setup() {
  static const Setup s = [] {
    Setup out;
    out.dir = fuzz::scratch() / "tables";
    fuzz::fs::create_directories(out.dir);
    out.dir_text = out.dir.string() + "/";
    for (const char* name : kTables) {
      out.originals.push_back(fuzz::read_file(fuzz::fs::path(PMSI_PROGRAM_DIR) / name));
      fuzz::write_file(out.dir / name, out.originals.back());
    }
    // Sample summaries of the grouper's own fixtures, as detection leaves
    // them (the leading read grouping of the M1x formats dropped).
    std::ifstream in(std::string(PMSI_SOURCE_DIR) + "/tests/e2e/fixtures/inputs/main.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 12 && line.compare(9, 2, "M1") == 0) line.erase(0, 12);
      if (line.size() > 12) out.records.push_back(line);
    }
    return out;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Setup& s = setup();
  const std::size_t which = data[0] % 5;
  const fuzz::fs::path table = s.dir / kTables[which];
  fuzz::write_file(table, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  {
    auto log = pmsi::TextWriter::open((fuzz::scratch() / "tables.log").string());
    if (log) {
      auto checked = pmsi::Tables::check_tables(s.dir_text, *log);
      (void)checked;
      pmsi::Tables tables;
      if (tables.open_geography(s.dir_text))
        for (int d = 0; d < formats::table_layout::kDepartmentCount; ++d) (void)tables.geographic_number(d, d % 1000);
      for (const std::string& record : s.records) {
        grouper::GroupResult result;
        grouper::group_rhs(record, 4, tables, s.dir_text, *log, result);
      }
      // Codes read off the fuzzed bytes as well as the samples' own.
      const std::string_view tail(reinterpret_cast<const char*>(data) + 1, size - 1);
      for (std::size_t at = 0; at + 8 <= tail.size() && at < 64 * 8; at += 8) {
        tables.fetch_diagnosis(static_cast<int>(at / 8) % 8, tail.substr(at, 6));
        tables.lookup_cdam_act(static_cast<int>(at / 8) % 10, tail.substr(at, 4));
        tables.lookup_ccam_act(static_cast<int>(at / 8) % 10, tail.substr(at, 8));
      }
      log->close();
    }
  }
  fuzz::write_file(table, s.originals[which]);
  return 0;
}
