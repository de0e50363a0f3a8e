// The Bilan's readers of the working folder: a launch's files as the Bilan
// finds them (the report N.log, N.fmt.err, N.suite.err, N.dif, N.rha, the
// chaining report and error file, the sorted input $$$in.srt.recod), each one
// a part of the input, then the three forms written from the model. The
// first byte says which files are there and whether the chaining report and
// the sorted input are newer than the report (older ones belong to another
// launch and are not read).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp1252.h"
#include "kestro/bilan.h"
#include "support.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kFiles[] = {"demo.log", "demo.fmt.err", "demo.suite.err",       "demo.dif",
                                  "demo.rha", "demo.chainage.log", "demo.chainage.err", "$$$in.srt.recod"};
constexpr std::string_view kSeparator = "\n--8<--\n";

std::vector<std::string_view> parts(std::string_view all) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < std::size(kFiles)) {
    const auto at = all.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(all.substr(0, at));
    all.remove_prefix(at + kSeparator.size());
  }
  out.push_back(all);
  return out;
}

void write_seeds(const fuzz::fs::path& dir) {
  const fuzz::fs::path fixtures = fuzz::fs::path(PMSI_SOURCE_DIR) / "tests" / "e2e" / "fixtures";
  auto file = [](const fuzz::fs::path& p) { return fuzz::read_file(p); };
  struct Seed {
    const char* name;
    const char* fixture;
    bool chained;
  };
  for (const Seed& s : {Seed{"main_mode0", "main_mode0", false}, Seed{"main_mode1_chained", "main_mode1", true},
                        Seed{"grouping_error", "grouping_error", false}, Seed{"stay_51", "stay_51", false}}) {
    const fuzz::fs::path e = fixtures / s.fixture / "expected";
    const fuzz::fs::path chain = fixtures / "chain_mode1" / "expected" / "full";
    std::string payload;
    const std::string pieces[] = {file(e / "demo.log"),
                                  file(e / "demo.fmt.err"),
                                  file(e / "demo.suite.err"),
                                  file(e / "demo.dif"),
                                  file(e / "demo.rha"),
                                  s.chained ? file(chain / "etape1.log") : std::string(),
                                  s.chained ? file(chain / "etape1.err") : std::string(),
                                  file(e / "$$$in.srt.recod")};
    for (std::size_t i = 0; i < std::size(pieces); ++i) payload += (i ? std::string(kSeparator) : "") + pieces[i];
    // Every file there, the chaining report and the sorted input of this launch.
    fuzz::write_seed(dir, s.name, static_cast<char>(0xFF), payload);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_seeds_if_asked(write_seeds);
  if (size < 1) return 0;
  const unsigned flags = data[0];
  const std::vector<std::string_view> files =
      parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::clear_scratch();
  const fuzz::fs::path dir = fuzz::scratch();
  const auto now = fuzz::fs::file_time_type::clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The report is always there; bit i (1 to 7) says whether file i is.
    if (i > 0 && !(flags & (1u << i))) continue;
    const fuzz::fs::path p = dir / kFiles[i];
    fuzz::write_file(p, files[i]);
    std::error_code ec;
    // The report first, what the launch wrote after it later.
    fuzz::fs::last_write_time(p, now - std::chrono::hours(i == 0 ? 1 : 0), ec);
  }
  if (flags & 1u) {
    // Bit 0: the chaining report and the sorted input of an earlier launch.
    std::error_code ec;
    for (const char* older : {"demo.chainage.log", "$$$in.srt.recod"})
      fuzz::fs::last_write_time(dir / older, now - std::chrono::hours(2), ec);
  }

  auto bilan = kestro::build_bilan(dir.string(), "demo");
  if (!bilan) return 0;
  const kestro::Bilan& b = *bilan;
  for (const kestro::BilanCode& c : b.codes) {
    check(c.records.size() <= kestro::kMaxRecordsPerCode);
    check(c.count >= static_cast<std::int64_t>(c.records.size()));
  }
  check(b.format_records.size() <= kestro::kMaxRecordsPerCode);
  check(b.ghjs.size() <= kestro::kTopGroups);
  // Whatever the files hold, every form is text: JSON and the summary valid
  // UTF-8, the CSV Windows-1252 that reads back as such.
  check(pmsi::valid_utf8(kestro::bilan_json(b)));
  check(pmsi::valid_utf8(kestro::bilan_text(b)));
  const std::string csv = kestro::bilan_csv(b);
  check(pmsi::valid_utf8(pmsi::cp1252_to_utf8(csv)));
  for (std::size_t i = 0; i < csv.size(); ++i)
    if (csv[i] == '\n') check(i > 0 && csv[i - 1] == '\r');
  return 0;
}
