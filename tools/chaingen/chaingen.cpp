/*
 * Builds sample ANO-HOSP and HOSP-PMSI record lists from the stays of an input file, for the
 * chaining programs. read_stays takes a stay number and an administrative number from each line of
 * an RHS, link or SRHA file. generate turns those stays into both lists and adds faults on
 * request. write_lines stores a list with CR LF endings. Every random choice comes from the local
 * Rng seeded from the caller's seed, so the same seed and input give the same files, and the order
 * of draws in generate is part of that result.
 */
#include "chaingen.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "chaining/files.h"
#include "chaining/records.h"
#include "common/format.h"
#include "common/paths.h"
#include "crclavix/record_keys.h"
#include "formats/chaining_files.h"
#include "formats/rhs.h"
#include "formats/srha.h"

namespace chaingen {
namespace {

// Deterministic on every platform (std distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  // Each call adds a fixed odd step to the state, then mixes the sum by xor-shifts and
  // multiplications, so the sequence depends only on the seed.
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns 0 when n is 0 instead of dividing by zero; otherwise a value in [0, n) by remainder.
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }

 private:
  std::uint64_t s_;
};

namespace v1 = formats::rhs::v1;

// Cuts or fills with spaces to exactly n characters: pad("ab", 4) gives "ab  " and pad("abcdef",
// 4) gives "abcd".
std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string made_admin_number(Rng& rng) {
  // Twelve zero-filled digits, then eight spaces to reach the 20-wide field: a draw of 42 gives
  // "000000000042" followed by eight spaces.
  return pad(pmsi::format("%012llu", static_cast<unsigned long long>(rng.next() % 1000000000000ull)), 20);
}

std::string anonymous_number(std::uint64_t seed, const std::string& admin, bool high) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The anonymous number comes from the seed and the admin number alone, hashed byte by byte, not
  // from the shared Rng. An admin number therefore keeps the same anonymous number whatever faults
  // are asked for.
  std::uint64_t h = seed ^ 0xCBF29CE484222325ull;
  for (unsigned char c : admin) h = (h ^ c) * 0x100000001B3ull;
  Rng rng(h);
  std::string out(17, ' ');
  for (char& c : out) c = kChars[rng.below(36)];
  // Puts one byte above 127 at a drawn position to give the high-character fault.
  if (high) out[rng.below(17)] = '\xC9';
  return out;
}

// 7 + 20 = 27 characters, one HOSP-PMSI record.
std::string hosp_record(const Stay& s) { return pad(s.stay_number, 7) + pad(s.admin_number, 20); }

std::string ano_record(const std::string& anonymous, const std::string& admin) {
  // The text passed on is "0000", the 17-character anonymous number and the 20-wide admin number,
  // 41 characters in all.
  return crclavix::keyed_record("0000" + anonymous + pad(admin, 20));
}

void insert_empty_lines(std::vector<std::string>& lines, int n, Rng& rng) {
  // Positions run from 0 to size inclusive, so an empty line can also land after the last record.
  for (int i = 0; i < n; ++i)
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(rng.below(lines.size() + 1)), "");
}

void shuffle(std::vector<std::string>& lines, Rng& rng) {
  // Swaps each slot, from the end, with a drawn slot at or before it, so each order can come out.
  for (std::size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[rng.below(i)]);
}

}  // namespace

pmsi::Result<std::vector<Stay>> read_stays(Source source, const std::string& path, std::uint64_t seed) {
  auto in = chaining::LineReader::open(path);
  if (!in) return pmsi::Error{in.error()};
  std::vector<Stay> stays;
  std::unordered_map<std::string, std::size_t> index;
  // The xor gives this reader a stream apart from generate's, which is seeded with the plain seed.
  Rng rng(seed ^ 0x5EED5EEDull);
  std::string line;
  while (in->next(line)) {
    if (line.empty()) continue;
    std::string_view rec = line;
    Stay s;
    if (source == Source::rhs) {
      // The fields lie after the leading grouping of the M1x formats (and of
      // a line whose code is unknown, as the grouper reads it).
      const formats::rhs::FormatSpec* format = formats::rhs::find_format(formats::field(rec, v1::format_code));
      constexpr std::size_t kLeadingGrouping = formats::rhs::kLeadingGroupingWidth;
      // An unknown format code is cut as if it had the grouping; a line no longer than the
      // grouping becomes empty.
      if (!format || format->leading_grouping)
        rec = rec.size() > kLeadingGrouping ? rec.substr(kLeadingGrouping) : std::string_view{};
      s = {pad(formats::field(rec, v1::stay_number), v1::stay_number.width),
           pad(formats::field(rec, v1::ipp), v1::ipp.width)};
    } else if (source == Source::link) {
      s = {pad(formats::field(rec, formats::hosp_pmsi::stay_number), formats::hosp_pmsi::stay_number.width),
           pad(formats::field(rec, formats::hosp_pmsi::admin_number), formats::hosp_pmsi::admin_number.width)};
    } else {
      s = {pad(formats::field(rec, formats::srha::stay_number), formats::srha::stay_number.width), ""};
    }
    // Stays keep the order of their first line. A repeated stay number adds no entry: for RHS its
    // admin number is replaced, and for link the first line's number stays.
    auto [it, added] = index.try_emplace(s.stay_number, stays.size());
    if (added)
      stays.push_back(s);
    else if (source == Source::rhs)
      stays[it->second].admin_number = s.admin_number;  // the last RHS of the stay gives the ipp
  }
  if (source == Source::srha)
    for (Stay& s : stays) s.admin_number = made_admin_number(rng);
  return stays;
}

Files generate(const std::vector<Stay>& stays, const Faults& faults, std::uint64_t seed) {
  Rng rng(seed);
  Files f;
  for (const Stay& s : stays) f.hosp_pmsi.push_back(hosp_record(s));

  std::set<std::string> numbers;
  // A set both removes duplicates, since stays may share an admin number, and orders them. Each
  // ANO-HOSP record then stands for one distinct number.
  for (const Stay& s : stays) numbers.insert(pad(s.admin_number, 20));
  std::vector<std::string> admins(numbers.begin(), numbers.end());
  for (int i = 0; i < faults.missing_ano && !admins.empty(); ++i)
    admins.erase(admins.begin() + static_cast<std::ptrdiff_t>(rng.below(admins.size())));
  // Taken before the made-up numbers are added, so repeats below only use numbers that stays have.
  std::vector<std::string> kept = admins;
  for (int i = 0; i < faults.missing_hosp; ++i) {
    std::string a = made_admin_number(rng);
    // A drawn number that matches a stay's number is dropped, so missing_hosp can add fewer than
    // asked.
    if (!numbers.count(a)) admins.push_back(a);
  }

  // Which records carry which fault, by position in the list of numbers.
  std::set<std::size_t> high, wrong;
  // Positions go into sets: two draws of the same index count once, so N is an upper bound on
  // marked records.
  for (int i = 0; i < faults.high_chars && !admins.empty(); ++i) high.insert(rng.below(admins.size()));
  for (int i = 0; i < faults.wrong_keys && !admins.empty(); ++i) wrong.insert(rng.below(admins.size()));
  for (std::size_t i = 0; i < admins.size(); ++i) {
    std::string rec = ano_record(anonymous_number(seed, admins[i], high.count(i) > 0), admins[i]);
    if (wrong.count(i)) rec[0] = rec[0] == 'Z' ? 'Y' : 'Z';  // keys are hexadecimal: never Z
    f.ano_hosp.push_back(rec);
  }
  for (int i = 0; i < faults.repeat_admin && !kept.empty(); ++i) {
    const std::string& a = kept[rng.below(kept.size())];
    // Seeding with seed + 1 + i gives the repeated number another anonymous number than its first
    // record.
    f.ano_hosp.push_back(ano_record(anonymous_number(seed + 1 + static_cast<unsigned>(i), a, false), a));
  }
  for (int i = 0; i < faults.special; ++i) f.ano_hosp.emplace_back(formats::ano_hosp::special_record);

  auto by_number = [](formats::Field key) {
    return [key](const std::string& a, const std::string& b) {
      return chaining::compare_key(formats::field(a, key), formats::field(b, key), key.width) < 0;
    };
  };
  // Unsorted output is shuffled, not sorted. In both cases the empty lines are put in afterwards,
  // so they fall among the records.
  if (faults.unsorted) {
    shuffle(f.ano_hosp, rng);
    shuffle(f.hosp_pmsi, rng);
  } else {
    // Stable sorting keeps a repeated admin number's records in the order they were added.
    std::stable_sort(f.ano_hosp.begin(), f.ano_hosp.end(), by_number(formats::ano_hosp::admin_number));
    std::stable_sort(f.hosp_pmsi.begin(), f.hosp_pmsi.end(), by_number(formats::hosp_pmsi::admin_number));
  }
  insert_empty_lines(f.ano_hosp, faults.empty_lines, rng);
  insert_empty_lines(f.hosp_pmsi, faults.empty_lines, rng);
  return f;
}

pmsi::Status write_lines(const std::string& path, const std::vector<std::string>& lines) {
  auto f = pmsi::open_file(path, "wb");
  if (!f) return pmsi::Error{f.error()};
  std::string buf;
  for (const auto& l : lines) {
    buf += l;
    buf += "\r\n";
    // Writes in pieces of a little over 64 KiB rather than once per line or once at the end.
    if (buf.size() > (1 << 16)) {
      if (std::fwrite(buf.data(), 1, buf.size(), f->get()) != buf.size()) return pmsi::Error{"erreur d'écriture"};
      buf.clear();
    }
  }
  // The file is closed here through release so that a failing close is reported. An early return
  // hands closing to the wrapper.
  if (std::fwrite(buf.data(), 1, buf.size(), f->get()) != buf.size() || std::fclose(f->release()) != 0)
    return pmsi::Error{"erreur d'écriture"};
  return {};
}

}  // namespace chaingen
