// Sort job file text through SSICreateFromFile, then SSISort when the job
// file is accepted. The input is the job file's text, optionally followed by a
// "\n--8<--\n" line and the records to sort (a small fixed file otherwise).
// Every path of an INPUTFILE, OUTPUTFILE or LOGFILE line is rewritten to a
// file of the scratch folder, its trailing blanks kept, so that the job never
// touches anything else.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "job_file.h"
#include "sortsol/sortsol.h"
#include "support.h"

namespace {

constexpr std::size_t kMaxJobFile = 4096;
constexpr std::size_t kMaxRecords = 16384;
constexpr std::size_t kMaxKeyWidth = 1 << 17;

// Records with text, numbers, dates, blanks, short lines and repeats, for
// whatever keys the job file gives.
constexpr std::string_view kFixedInput =
    "B  0120112200912X\r\n"
    "A  0010305201001Y\r\n"
    "A   1031220 9  3Y\r\n"
    "B  0120112200912X\r\n"
    "C  99          Z\r\n"
    "A  0010305201001Y\r\n"
    "\r\n"
    "A  7  3113201001\r\n"
    "A\r\n"
    "AB 000AB052010\r\n"
    "b  12 1 1 2010 W";

// Keeps letters, digits, '.', '-', '_' and blanks; anything else becomes '_'.
std::string file_name_from(std::string_view text) {
  std::string name;
  for (unsigned char c : text.substr(0, 24)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_' || c == ' ';
    name += plain ? static_cast<char>(c) : '_';
  }
  return name;
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// A path of the scratch folder for the path text of a statement; a blank
// path stays as it is (the statement is then refused for it). Every name
// starts with "f_", so none is "." or "..".
std::string scratch_path(std::string_view path) {
  if (blank(path)) return std::string(path);
  return (fuzz::scratch() / "f_").string() + file_name_from(path);
}

// One line, without its line end, with its path rewritten.
std::string rewrite_line(std::string_view line) {
  for (std::string_view word : {"INPUTFILE(", "OUTPUTFILE(", "LOGFILE("}) {
    if (line.substr(0, word.size()) != word) continue;
    std::string_view rest = line.substr(word.size());
    std::string_view tail;
    constexpr std::string_view kLogTail = ",TRUE)";
    if (word == "LOGFILE(" && rest.size() >= kLogTail.size() && rest.substr(rest.size() - kLogTail.size()) == kLogTail)
      tail = kLogTail;
    else if (!rest.empty() && rest.back() == ')')
      tail = ")";
    std::string_view path = rest.substr(0, rest.size() - tail.size());
    std::size_t kept = path.find_last_not_of(' ');
    std::string_view blanks = kept == std::string_view::npos ? path : path.substr(kept + 1);
    path.remove_suffix(blanks.size());
    return std::string(word) + scratch_path(path) + std::string(blanks) + std::string(tail);
  }
  return std::string(line);
}

std::string rewrite(std::string_view job_file_text) {
  std::string out;
  std::size_t start = 0;
  while (start <= job_file_text.size()) {
    std::size_t lf = job_file_text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? job_file_text.size() : lf;
    std::string_view line = job_file_text.substr(start, end - start);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    out += rewrite_line(line);
    if (cr) out += '\r';
    if (lf == std::string_view::npos) break;
    out += '\n';
    start = lf + 1;
  }
  return out;
}

bool in_scratch(const std::string& path) {
  const std::string root = fuzz::scratch().string() + "/";
  return path.compare(0, root.size(), root) == 0 && path.find("/..", root.size() - 1) == std::string::npos;
}

void check_message(int32_t code) {
  char text[64];
  int32_t length = sizeof text;
  if (SSIGetErrorMessage(code, text, &length) != SSI_OK || length < 0 || length >= static_cast<int32_t>(sizeof text) ||
      text[length] != '\0')
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [job_file_bytes, records] = fuzz::split_input(data, size);
  if (job_file_bytes.size() > kMaxJobFile || records.size() > kMaxRecords) return 0;
  fuzz::clear_scratch();
  const std::string job_file_text = rewrite(job_file_bytes);

  // The job as the library will read it must stay in the scratch folder.
  const sortsol::ParsedJob parsed = sortsol::parse_job_file(job_file_text, "job.ssp");
  // Every record carries its keys at their full width while it is sorted:
  // keys of megabytes on a few records are slow without being wrong.
  std::size_t key_width = 0;
  for (const sortsol::KeyField& k : parsed.job.keys) key_width += k.length;
  const bool run = !parsed.error && key_width <= kMaxKeyWidth;
  if (!parsed.error) {
    const sortsol::SortJob& job = parsed.job;
    if (!in_scratch(job.input) || !in_scratch(job.output) || (!job.log.empty() && !in_scratch(job.log)))
      __builtin_trap();
    // The input exists unless its name says otherwise; records given in the
    // input replace the fixed ones.
    const std::string name = job.input.substr(job.input.rfind('/') + 1);
    if (name.size() < 3 || (name[2] != 'x' && name[2] != 'X'))
      fuzz::write_file(job.input, records.empty() ? kFixedInput : records);
  }

  const std::string job_file = (fuzz::scratch() / "job.ssp").string();
  fuzz::write_file(job_file, job_file_text);
  InfoTri info{};
  info.size = sizeof info;
  int32_t handle = 0;
  int32_t code = SSICreateFromFile(&handle, job_file.c_str(), &info);
  // The library reads what the target read.
  if ((code == SSI_OK) != !parsed.error) __builtin_trap();
  if (code != SSI_OK) {
    check_message(code);
    return 0;
  }
  if (!run) {
    if (SSIFree(handle) != SSI_OK) __builtin_trap();
    return 0;
  }
  code = SSISort(handle);
  StatTri stats{};
  stats.size = sizeof stats;
  const int32_t stats_code = SSIGetStats(handle, &stats);
  if (code == SSI_OK) {
    if (stats_code != SSI_OK || stats.records_written != stats.records_read - stats.records_removed) __builtin_trap();
  } else {
    if (stats_code != SSI_ERR_NO_STATS) __builtin_trap();
    check_message(code);
  }
  if (SSIFree(handle) != SSI_OK) __builtin_trap();
  return 0;
}
