// A whole grouper run on a fuzzed sorted RHS file, in a program folder of its
// own with the demo tables. The first byte picks the chaining mode and the
// period; the rest is the file the front end's sort would have written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grouper/driver.h"
#include "support.h"

namespace {

const fuzz::fs::path& program_dir() {
  static const fuzz::fs::path dir = [] {
    fuzz::fs::path d = fuzz::scratch() / "prog";
    fuzz::fs::create_directories(d / "wks");
    for (const auto& entry : fuzz::fs::directory_iterator(PMSI_PROGRAM_DIR))
      if (entry.path().extension() == ".tab") fuzz::fs::copy_file(entry.path(), d / entry.path().filename());
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fuzz::fs::path& prog = program_dir();
  const fuzz::fs::path wks = prog / "wks";
  std::error_code ec;
  for (const auto& entry : fuzz::fs::directory_iterator(wks, ec)) fuzz::fs::remove_all(entry.path(), ec);

  const std::uint8_t pick = data[0];
  static const char* const kModes[] = {"0", "1", "2"};
  static const char* const kSemesters[] = {"1", "2"};
  static const char* const kYears[] = {"1999", "2000", "1998", "2003"};
  fuzz::write_file(wks / "$$$in.srt",
                   std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  const std::string argv0 = (prog / "verdan").string();
  const char* words[] = {argv0.c_str(),       "C:\\rhs\\fuzz.txt",          "fuzz",
                         kSemesters[(pick / 3) % 2], kYears[(pick / 6) % 4], kModes[pick % 3]};
  grouper::verdan(words);
  return 0;
}
