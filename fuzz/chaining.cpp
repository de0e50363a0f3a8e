// etape1 and etape2 on fuzzed inputs, from a program directory in the scratch
// folder that holds the checksum library (or not) and the working directory.
//
// Input: one selector byte, then the files separated by "\n--8<--\n" lines.
//   bit 0  0: etape1 (ANO-HOSP, HOSP-PMSI); 1: etape2 (sorted ANO-PMSI,
//          sorted SRHA with its chaining prefix, N.rha)
//   bit 1  no checksum library in the program directory
//   bit 2  the last file is missing (HOSP-PMSI for etape1, N.rha for etape2)
// Checked: the exit code (1 when a file is missing or the library is not
// there), one ANO-PMSI line of 29 characters per HOSP-PMSI
// line, one N.sha line and one N.ano line of 49 characters per SRHA stay, and
// the seal appended to N.rha: the key of N.ano ("0000" without the library)
// and the table_sum of N.rha as sealed.
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "chaining/etape1.h"
#include "chaining/etape2.h"
#include "chaining/records.h"
#include "common/dynlib.h"
#include "common/format.h"
#include "common/table_sum.h"
#include "formats/chaining_files.h"
#include "formats/srha.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 16384;
constexpr std::string_view kBaseName = "ssr2010";

[[noreturn]] void broken() { __builtin_trap(); }

// Two program directories made once: one with a link to the built checksum
// library, one without. The library stays loaded for the whole process (the
// programs' own loads and releases then only count references), so that its
// coverage counters are registered once.
struct ProgramDirs {
  fs::path with_library = fuzz::scratch() / "prog";
  fs::path without_library = fuzz::scratch() / "prog_nolib";
  ProgramDirs() {
    fs::create_directories(with_library);
    fs::create_directories(without_library);
    const std::string name = pmsi::library_file_name("crclavix");
    fs::create_symlink(fs::path(PMSI_PROGRAM_DIR) / name, with_library / name);
    if (!::dlopen((with_library / name).c_str(), RTLD_NOW)) broken();
  }
};

const ProgramDirs& program_dirs() {
  static ProgramDirs dirs;
  return dirs;
}

// A fresh, empty working directory.
fs::path fresh_work_dir(const fs::path& program_dir) {
  const fs::path w = program_dir / "wks";
  fs::remove_all(w);
  fs::create_directories(w);
  return w;
}

// The lines the programs read from a file: a CR before an LF belongs to the
// line end, and a last line without line end counts.
std::size_t line_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

std::size_t count_lf(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The stays of a sorted SRHA file: non-empty lines whose stay number
// differs from the previous non-empty line's.
std::size_t stay_count(std::string_view text) {
  std::size_t n = 0;
  std::string previous;
  bool has_previous = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) continue;
    std::string_view stay = formats::field(line, formats::srha::stay_number);
    if (has_previous && chaining::compare_key(stay, previous, formats::srha::stay_number.width) == 0) continue;
    previous.assign(stay);
    has_previous = true;
    ++n;
  }
  return n;
}

// CRC-16/CCITT-FALSE as "%04X": the key of a file.
std::string crc16_key(std::string_view bytes) {
  unsigned crc = 0xFFFF;
  for (unsigned char c : bytes) {
    crc ^= static_cast<unsigned>(c) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return pmsi::format("%04X", crc);
}

void run_etape1(const fs::path& prog, bool library, bool missing, std::string_view ano_hosp,
                std::string_view hosp_pmsi) {
  const fs::path w = fresh_work_dir(prog);
  fuzz::write_file(w / "anohosp1.srt", ano_hosp);
  if (!missing) fuzz::write_file(w / "hospmsi1.srt", hosp_pmsi);
  const int rc = chaining::etape1(prog.string() + "/", (w / "anohosp1.srt").string(), (w / "hospmsi1.srt").string());
  // Without the library no key is checked: the run fails, its files written.
  if (rc != (missing || !library ? 1 : 0)) broken();
  if (missing) return;
  const std::string ano_pmsi = fuzz::read_file(w / "ANO-PMSI.$$$");
  if (ano_pmsi.size() != (formats::ano_pmsi::length + 2) * line_count(hosp_pmsi)) broken();
}

void run_etape2(const fs::path& prog, bool library, bool missing, std::string_view ano_pmsi, std::string_view srha,
                std::string_view rha) {
  const fs::path w = fresh_work_dir(prog);
  const std::string base(kBaseName);
  fuzz::write_file(w / "ANO-PMSI.$$$.srt", ano_pmsi);
  fuzz::write_file(w / "SRHAb.$$$.srt", srha);
  if (!missing) fuzz::write_file(w / (base + ".rha"), rha);
  // Without the library or without N.rha nothing is sealed with its key: a failure.
  if (chaining::etape2(prog.string() + "/", base) != (library && !missing ? 0 : 1)) broken();
  const std::size_t stays = stay_count(srha);
  if (count_lf(fuzz::read_file(w / (base + ".sha"))) != stays) broken();
  const std::string ano = fuzz::read_file(w / (base + ".ano"));
  if (ano.size() != 51 * stays) broken();
  if (missing) {
    if (fs::exists(w / (base + ".rha"))) broken();
    return;
  }
  const std::string sealed = fuzz::read_file(w / (base + ".rha"));
  if (sealed.size() != rha.size() + 8 || sealed.compare(0, rha.size(), rha) != 0) broken();
  const std::string key = sealed.substr(rha.size(), 4);
  if (key != (library ? crc16_key(ano) : std::string("0000"))) broken();
  const pmsi::Sum4 sum = pmsi::table_sum(std::string_view(sealed).substr(0, rha.size() + 4));
  if (std::string_view(sealed).substr(rha.size() + 4) != std::string_view(reinterpret_cast<const char*>(sum.data()), 4))
    broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const ProgramDirs& dirs = program_dirs();
  const std::uint8_t selector = data[0];
  const bool library = !(selector & 2), missing = selector & 4;
  const fs::path& prog = library ? dirs.with_library : dirs.without_library;
  auto [first, rest] = fuzz::split_input(data + 1, size - 1);
  if (selector & 1) {
    auto [second, third] = fuzz::split_input(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    run_etape2(prog, library, missing, first, second, third);
  } else {
    run_etape1(prog, library, missing, first, rest);
  }
  return 0;
}
