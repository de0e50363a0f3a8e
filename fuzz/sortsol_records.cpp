// Records sorted under every key kind and duplicate filter, in memory and
// through runs on disk, checked against a model written from the rules of
// sortsol.h: a stable sort on the decoded keys after the filter.
//
// Input: 5 header bytes, then the records.
//   byte 0  filter (% 3: none, RECORD, KEYS), key count (/ 3 % 3 + 1), and
//           bit 7: a LOGFILE line
//   byte 1  the run: 0-31 the C entries with the default budget, 32-95 the C
//           entries with SORTSOL_MEMORY_MB=1 (the default budget's 1 MiB
//           write buffer makes it the slowest), else run_sort with a budget
//           of a few KiB and a fan-in of 2, 3 or 16 (runs and merge passes)
//   byte 2-4 one byte per key: kind (% 3: String, UIntS, Date), offset
//           (/ 3 % 12), length of a String or UIntS (/ 36 + 1, or 260 from
//           252 on: a two-byte length in the normalised key, long numbers)
// A mismatch with the model traps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "job_file.h"
#include "sort_job.h"
#include "sortsol/sortsol.h"
#include "support.h"

namespace {

using sortsol::DuplicateFilter;
using sortsol::KeyField;
using sortsol::KeyKind;

constexpr std::size_t kHeader = 5;
constexpr std::size_t kMaxRecords = 8192;

[[noreturn]] void mismatch() { __builtin_trap(); }

// ---- The model ----

// Records as the header describes them: bytes up to LF, a CR before it or
// ending the file dropped; the last record may lack its line end.
std::vector<std::string> split_records(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view r = text.substr(start, end - start);
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
    out.emplace_back(r);
    start = end + 1;
  }
  return out;
}

std::string_view field_of(std::string_view record, std::size_t offset, std::size_t length) {
  if (offset >= record.size()) return {};
  return record.substr(offset, length);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Orders byte strings as unsigned bytes, a prefix first.
int compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A decimal number of any size: its digits without leading zeros.
std::string number(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  return std::string(digits.substr(i));
}

int compare_numbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return compare_bytes(a, b);
}

// One key of one record, decoded: a class first, then what orders within it.
struct Decoded {
  int rank = 0;           // UIntS: 0 unreached, 1 number; Date: 0 unreached, 1 blank, 2 date, 3 other
  std::string value;      // String: the bytes; UIntS: the number; Date (other): the bytes
  std::string y, m, d;    // Date (date): the numbers of its parts
};

// Leading blanks then at least one digit, nothing else.
bool date_part(std::string_view part, std::string& value) {
  std::size_t i = 0;
  while (i < part.size() && part[i] == ' ') ++i;
  if (i == part.size()) return false;
  for (std::size_t j = i; j < part.size(); ++j)
    if (!is_digit(part[j])) return false;
  value = number(part.substr(i));
  return true;
}

Decoded decode(const KeyField& k, std::string_view record) {
  Decoded out;
  const std::string_view f = field_of(record, k.offset, k.length);
  switch (k.kind) {
    case KeyKind::string:
      out.value = std::string(f);
      break;
    case KeyKind::uint_s: {
      if (f.empty()) break;
      out.rank = 1;
      std::size_t i = 0;
      while (i < f.size() && f[i] == ' ') ++i;
      std::size_t j = i;
      while (j < f.size() && is_digit(f[j])) ++j;
      out.value = number(f.substr(i, j - i));
      break;
    }
    case KeyKind::date: {
      if (f.empty()) break;
      if (f.find_first_not_of(' ') == std::string_view::npos) {
        out.rank = 1;
      } else if (f.size() == 8 && date_part(f.substr(4, 4), out.y) && date_part(f.substr(2, 2), out.m) &&
                 date_part(f.substr(0, 2), out.d)) {
        out.rank = 2;
      } else {
        out.rank = 3;
        out.value = std::string(f);
      }
      break;
    }
  }
  return out;
}

int compare(const KeyField& k, const Decoded& a, const Decoded& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  switch (k.kind) {
    case KeyKind::string: return compare_bytes(a.value, b.value);
    case KeyKind::uint_s: return compare_numbers(a.value, b.value);
    case KeyKind::date:
      if (a.rank == 2) {
        if (int c = compare_numbers(a.y, b.y)) return c;
        if (int c = compare_numbers(a.m, b.m)) return c;
        return compare_numbers(a.d, b.d);
      }
      return compare_bytes(a.value, b.value);
  }
  return 0;
}

struct Row {
  std::string record;
  std::vector<Decoded> keys;
};

int compare_rows(const std::vector<KeyField>& keys, const Row& a, const Row& b) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (int c = compare(keys[i], a.keys[i], b.keys[i])) return c;
  return 0;
}

std::string model(const std::vector<KeyField>& keys, DuplicateFilter filter, std::string_view text,
                  std::int64_t& read, std::int64_t& removed) {
  std::vector<Row> rows;
  std::set<std::string> seen;
  const std::vector<std::string> records = split_records(text);
  read = static_cast<std::int64_t>(records.size());
  for (const std::string& r : records) {
    if (filter == DuplicateFilter::record && !seen.insert(r).second) continue;
    Row row{r, {}};
    for (const KeyField& k : keys) row.keys.push_back(decode(k, r));
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return compare_rows(keys, a, b) < 0; });
  std::string out;
  const Row* previous = nullptr;
  std::int64_t kept = 0;
  for (const Row& r : rows) {
    const bool same = previous && compare_rows(keys, *previous, r) == 0;
    previous = &r;
    if (filter == DuplicateFilter::keys && same) continue;
    out += r.record;
    out += "\r\n";
    ++kept;
  }
  removed = read - kept;
  return out;
}

// ---- The job ----

std::string key_line(const KeyField& k) {
  const std::string at = std::to_string(k.offset);
  switch (k.kind) {
    case KeyKind::string: return "KEY(String,ASC,0," + at + "," + std::to_string(k.length) + ")";
    case KeyKind::uint_s: return "KEY(UIntS,ASC,0," + at + "," + std::to_string(k.length) + ")";
    case KeyKind::date: return "KEY(Date,ASC,0," + at + ",\"DDMMYYYY\")";
  }
  return {};
}

std::string job_text(const std::string& in, const std::string& out, const std::string& log,
                     const std::vector<KeyField>& keys, DuplicateFilter filter) {
  std::string t = "INPUTFILE(" + in + ")\r\nOUTPUTFILE(" + out + ")\r\n";
  t += "FILETYPE(DELIMITED,\"0x00\" ,\"0x0D,0x0A\")\r\n";
  if (!log.empty()) t += "LOGFILE(" + log + ",TRUE)\r\n";
  for (const KeyField& k : keys) t += key_line(k) + "\r\n";
  if (filter == DuplicateFilter::record) t += "FILTER(DUPLICATES,RECORD)\r\n";
  if (filter == DuplicateFilter::keys) t += "FILTER(DUPLICATES,KEYS)\r\n";
  return t;
}

struct Result {
  bool ok = false;
  std::int64_t read = 0, removed = 0, written = 0;
};

Result through_entries(const std::string& job_file, bool small_budget) {
  Result r;
  if (small_budget)
    ::setenv("SORTSOL_MEMORY_MB", "1", 1);
  else
    ::unsetenv("SORTSOL_MEMORY_MB");
  InfoTri info{};
  info.size = sizeof info;
  int32_t handle = 0;
  if (SSICreateFromFile(&handle, job_file.c_str(), &info) != SSI_OK) mismatch();
  if (SSISort(handle) == SSI_OK) {
    StatTri stats{};
    stats.size = sizeof stats;
    if (SSIGetStats(handle, &stats) != SSI_OK) mismatch();
    if (stats.memory_mib != (small_budget ? 1 : 256)) mismatch();
    r = {true, stats.records_read, stats.records_removed, stats.records_written};
  }
  SSIFree(handle);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size - kHeader > kMaxRecords) return 0;
  fuzz::clear_scratch();
  const auto filter = static_cast<DuplicateFilter>(data[0] % 3);
  const std::size_t key_count = data[0] / 3 % 3 + 1;
  const bool with_log = data[0] & 0x80;
  const std::uint8_t run = data[1];
  std::vector<KeyField> keys;
  for (std::size_t i = 0; i < key_count; ++i) {
    const std::uint8_t b = data[2 + i];
    KeyField k;
    k.kind = static_cast<KeyKind>(b % 3);
    k.offset = b / 3 % 12;
    k.length = k.kind == KeyKind::date ? 8 : b >= 252 ? 260 : b / 36 + 1;
    keys.push_back(k);
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  const std::string in = (fuzz::scratch() / "in").string(), out = (fuzz::scratch() / "out").string(),
                    log = with_log ? (fuzz::scratch() / "log").string() : std::string();
  fuzz::write_file(in, text);
  const std::string job_file_text = job_text(in, out, log, keys, filter);

  Result got;
  if (run < 96) {
    const std::string job_file = (fuzz::scratch() / "job.ssp").string();
    fuzz::write_file(job_file, job_file_text);
    got = through_entries(job_file, run >= 32);
  } else {
    // The job as SSICreateFromFile reads it, run with a budget small enough
    // for a few records to fill a run.
    sortsol::ParsedJob parsed = sortsol::parse_job_file(job_file_text, "job.ssp");
    if (parsed.error) mismatch();
    sortsol::SortOptions options;
    static constexpr std::size_t kBudgets[] = {1024, 2048, 4096, 16384};
    static constexpr std::size_t kFanIns[] = {2, 3, 16};
    options.memory_bytes = kBudgets[run % 4];
    options.fan_in = kFanIns[run / 4 % 3];
    sortsol::SortOutcome outcome = sortsol::run_sort(parsed.job, options);
    if (!outcome.error)
      got = {true, outcome.figures.records_read, outcome.figures.records_removed, outcome.figures.records_written};
  }
  if (!got.ok) mismatch();  // nothing in the scratch folder can make a job fail

  std::int64_t read = 0, removed = 0;
  const std::string expected = model(keys, filter, text, read, removed);
  if (fuzz::read_file(out) != expected) mismatch();
  if (got.read != read || got.removed != removed || got.written != read - removed) mismatch();
  // Only the input, the output, the job and the log remain.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratch())) {
    const std::string name = entry.path().filename().string();
    if (name != "in" && name != "out" && name != "job.ssp" && name != "log") mismatch();
  }
  return 0;
}
