// The Bilan read from a launch's files, each streamed once, line by line:
// what is kept grows with the codes, groups and pairs met, never with the
// number of records (at most kMaxRecordsPerCode records per code).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include "common/cp1252.h"
#include "common/paths.h"
#include "common/reasons.h"
#include "formats/grouping_codes.h"
#include "formats/rha.h"
#include "formats/rhs.h"
#include "kestro/bilan.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// A text file read line by line, line ends (LF, CR LF) dropped.
class LineReader {
 public:
  // Opens in binary mode so that the CR of a CR LF end reaches take, which drops it. When the open
  // fails, errno is saved at once, so read_log can later tell a missing file (ENOENT) from one it
  // may not read.
  explicit LineReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (!f_) error_ = errno;
  }
  ~LineReader() {
    if (f_) std::fclose(f_);
  }
  // Copying is deleted because two copies would share one FILE* and both destructors would close
  // it.
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open() const { return f_ != nullptr; }
  int error() const { return error_; }
  // True only for an open stream that hit a read error. A plain end of file is not a failure, so
  // each_line can tell a complete read from a broken one after next has returned false.
  bool failed() const { return f_ && std::ferror(f_); }
  // Bytes of the lines handed out so far, each counted with a one-byte end even when the last line
  // has none. Progress uses it as the position reached in the current file.
  std::uint64_t consumed() const { return consumed_; }

  // Looks for the next LF in the bytes kept between pos_ and len_. The view it sets points into
  // buf_ and is valid only until the following call, which may move or grow the buffer. It returns
  // false only when the file is not open or no byte is left.
  bool next(std::string_view& line) {
    if (!f_) return false;
    for (;;) {
      const char* begin = buf_.data() + pos_;
      const char* end = buf_.data() + len_;
      const char* nl =
          static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      if (nl) {
        take(begin, nl, line);
        // Step just past the LF, so the following call starts on the next line.
        pos_ = static_cast<std::size_t>(nl - buf_.data()) + 1;
        return true;
      }
      // Keep the part line, read more behind it.
      std::memmove(buf_.data(), begin, static_cast<std::size_t>(end - begin));
      // The pending part now starts at 0: with pos_ 65530 in a 65536-byte buffer, 6 bytes move to
      // the front and len_ becomes 6.
      len_ = static_cast<std::size_t>(end - begin);
      pos_ = 0;
      if (len_ == buf_.size()) {
        // No line the launch writes is this long: a piece of it is a line,
        // so that memory does not follow a file without line ends.
        if (buf_.size() >= kMaxLine) {
          take(buf_.data(), buf_.data() + len_, line);
          pos_ = len_;
          return true;
        }
        // Doubling from 65536 bytes gives 131072, 262144, 524288 and then 1048576 (kMaxLine); once
        // a full buffer has that size, the check above hands it out as a line.
        buf_.resize(buf_.size() * 2);
      }
      // Fills the free space behind the pending part. A zero return means end of file or a read
      // error; failed() tells them apart once next has returned false.
      const std::size_t n = std::fread(buf_.data() + len_, 1, buf_.size() - len_, f_);
      if (n == 0) {
        // Nothing pending and nothing read: the file is done.
        if (len_ == 0) return false;
        take(buf_.data(), buf_.data() + len_, line);  // a last line without its end
        pos_ = len_;
        return true;
      }
      len_ += n;
    }
  }

 private:
  // Counts the bytes up to the end position plus one for the LF, then drops one trailing CR. For
  // "AB\r\n", nl - begin is 3, consumed_ grows by 4, and the line is "AB".
  void take(const char* begin, const char* nl, std::string_view& line) {
    consumed_ += static_cast<std::uint64_t>(nl - begin) + 1;
    const char* e = nl;
    if (e > begin && e[-1] == '\r') --e;
    line = {begin, static_cast<std::size_t>(e - begin)};
  }

  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;
  std::FILE* f_;
  int error_ = 0;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t consumed_ = 0;
};

// substr clamps to the size of s, so an s shorter than p compares unequal instead of throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Only spaces and tabs are removed; CR was already dropped by LineReader.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The number a line begins with (after blanks); nothing when there is none.
std::optional<std::int64_t> leading_number(std::string_view s) {
  s = trim(s);
  std::int64_t v = 0;
  // from_chars reads an optional '-' and digits and stops at the first other character, so " 12
  // Enregistrements" gives 12. A value too large for int64 sets ec, which gives nothing.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p == s.data()) return std::nullopt;
  return v;
}

// "44.81" as the grouper writes it ("%6.2f" in the C locale): read with the
// point whatever the locale of this process (the window's is the user's, in
// which strtod would stop at the point of "44.81").
std::optional<double> decimal(std::string_view s) {
  s = trim(s);
  double v = 0;
  // from_chars ignores the locale, and fixed format accepts no exponent: "44.81" gives 44.81
  // whatever decimal separator the process uses.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || p == s.data()) return std::nullopt;
  return v;
}

// The number after the last ':' of a line.
std::optional<std::int64_t> number_after_colon(std::string_view s) {
  // The last colon is used, so earlier colons in the label do not matter: "... ANO-PMSI: 120"
  // gives 120.
  const auto colon = s.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return leading_number(s.substr(colon + 1));
}

// The number that ends a line (before trailing blanks).
std::optional<std::int64_t> trailing_number(std::string_view s) {
  s = trim(s);
  std::size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  if (i == s.size()) return std::nullopt;
  return leading_number(s.substr(i));
}

// Converts a CP1252 field of the launch's files to UTF-8. Every text kept in the Bilan goes
// through it.
std::string utf8(std::string_view cp1252) { return pmsi::cp1252_to_utf8(cp1252); }

bool newer_or_same(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2;
  const auto ta = fs::last_write_time(a, e1), tb = fs::last_write_time(b, e2);
  // False when either time cannot be read, so a missing file never counts as newer or as the same
  // age.
  return !e1 && !e2 && ta >= tb;
}

// Reports whole percents over all the files read: total starts at 1 and build adds their sizes,
// done sums the files already finished, and now is the position in the current file. With total
// 1001, done 0 and now 500, 50000 / 1001 gives 49. percent is only called when the value changes.
struct Progress {
  const BilanProgress& p;
  std::uint64_t total = 1, done = 0;
  int last = -1;
  void report(std::uint64_t now) {
    if (!p.percent) return;
    const int pc = static_cast<int>(
        std::min<std::uint64_t>(100, (done + now) * 100 / std::max<std::uint64_t>(total, 1)));
    if (pc != last) {
      last = pc;
      p.percent(pc);
    }
  }
  // Without a cancel flag, a Bilan is never cancelled.
  bool cancelled() const { return p.cancel && p.cancel->load(); }
};

// Cancellation and progress are checked once per 4096 lines rather than on every line.
constexpr std::uint64_t kCheckEvery = 4096;  // lines between progress calls

// Where a control's field lies in a record as its own format writes it (the
// leading grouping removed): offsets of the version-1 shape, the diagnoses
// and what follows them wider in versions 2 and 3. Nothing for the acts,
// which the value column leaves empty.
std::optional<std::pair<std::size_t, std::size_t>> field_of(int code, int rhs_version) {
  namespace v1 = formats::rhs::v1;
  const bool wide = rhs_version > 1;
  const std::size_t diag = wide ? 8 : 6, shift = wide ? 16 : 0;
  auto f = [](const formats::Field& x) { return std::pair{x.offset, x.width}; };
  if (code == 1) return f(v1::finess);
  if (code <= 3) return f(v1::stay_number);
  if (code <= 9) return f(v1::hosp_type);
  if (code <= 14) return f(v1::birth_date);
  if (code <= 16) return f(v1::sex);
  if (code == 17) return f(v1::um);
  if (code <= 22) return f(v1::entry_date);
  if (code <= 24) return f(v1::entry_mode);
  if (code <= 27) return f(v1::entry_origin);
  if (code <= 33) return f(v1::exit_date);
  if (code <= 36) return f(v1::exit_mode);
  if (code <= 39) return f(v1::exit_destination);
  if (code <= 41) return f(v1::postal_code);
  if (code <= 46) return f(v1::week);
  if (code == 47) return f(v1::presence_days);
  if (code <= 49) return f(v1::delay_date);
  if (code <= 53) return std::pair{v1::diag_1.offset, diag};
  if (code <= 61) return std::pair{v1::diag_1.offset + diag, diag};
  if (code <= 68) return std::pair{v1::diag_1.offset + 2 * diag, diag};
  if (code <= 73) return std::pair{v1::diag_1.offset + 3 * diag, 5 * diag};
  // The shift of 16 equals the eight diagnosis slots above (three, then five) each being 2 bytes
  // wider, so fields after the diagnoses move by that much in versions 2 and 3.
  if (code <= 76) return std::pair{v1::act_count.offset + shift, v1::act_count.width};
  if (code == 77) return std::pair{v1::scores.offset + shift, v1::scores.width};
  if (code == 78) return std::pair{v1::flag_153.offset + shift, v1::flag_153.width};
  if (code <= 80) return std::pair{v1::durations.offset + shift, v1::durations.width};
  if (code == grouping_code_key(formats::kOutsidePeriod.ghj, formats::kOutsidePeriodReturnCode))
    return f(v1::week);
  return std::nullopt;
}

template <class T, class Key>
std::vector<T> most_first(std::vector<T> v, Key key) {
  std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) > key(b); });
  return v;
}

class Builder {
 public:
  // The base and working folder are stored as display text through name_text; the raw strings stay
  // in dir_ and base_ for building paths.
  Builder(const std::string& work_dir, const std::string& base, const BilanProgress& progress)
      : dir_(work_dir), base_(base), progress_{progress} {
    b_.base = pmsi::name_text(base);
    b_.work_dir = pmsi::name_text(work_dir);
  }

  // The sizes of all seven files are summed first, so percent covers the whole Bilan; a missing
  // file adds nothing. N.log must be read before read_values, which looks up the records its week
  // lines produced. chained is decided before read_chaining. finish runs only once every file has
  // been read.
  pmsi::Result<Bilan> build() {
    const fs::path log = path(".log");
    for (const char* suffix :
         {".log", ".fmt.err", ".suite.err", ".dif", ".rha", ".chainage.log", ".chainage.err"}) {
      std::error_code ec;
      const auto size = fs::file_size(path(suffix), ec);
      if (!ec) progress_.total += size;
    }
    // A chaining report older than N.log belongs to an earlier launch of the same name, so it is
    // ignored.
    b_.chained = fs::exists(path(".chainage.log")) && newer_or_same(path(".chainage.log"), log);

    if (auto r = read_log(); !r) return r.failure();
    // Only the report's heading sets report_seen_. A log holding week lines alone means the
    // grouper stopped before writing its report.
    if (!report_seen_)
      return pmsi::Error{"Le rapport d'exécution du groupage manque dans " + log.string() +
                         " : le lancement ne s'est pas terminé normalement."};
    // The || chain stops at the first reader that returns false, so later files are not read and
    // the reason comes from stopped().
    if (!read_fmt_err() || !read_suite_err() || !read_dif() || !read_rha() || !read_chaining() ||
        !read_values())
      return stopped();
    finish();
    // Per-line reports come only every 4096 lines, so the end of the work is reported here.
    if (progress_.p.percent) progress_.p.percent(100);
    return std::move(b_);
  }

 private:
  // With dir_ "W" and base_ "N", suffix ".fmt.err" gives W/N.fmt.err.
  fs::path path(const char* suffix) const { return fs::path(dir_) / (base_ + suffix); }

  // Why a file's reading stopped: a read error, or the caller cancelled.
  pmsi::Error stopped() const { return pmsi::Error{read_error_.empty() ? "Bilan interrompu." : read_error_}; }

  // Every line of a file to `each`; false when cancelled. A missing file
  // gives no line.
  template <class Each>
  bool each_line(const fs::path& p, Each each, bool* found = nullptr) {
    LineReader r(p.string());
    // found tells the caller whether the file opened, since a missing file and an empty one both
    // give no line.
    if (found) *found = r.open();
    std::string_view line;
    std::uint64_t n = 0;
    while (r.next(line)) {
      each(line);
      if (++n % kCheckEvery == 0) {
        // A cancelled file's bytes are not added to done; the Bilan is abandoned anyway.
        if (progress_.cancelled()) return false;
        progress_.report(r.consumed());
      }
    }
    // Adding the whole file's bytes to done lets the next file's percent continue from where this
    // one ended.
    progress_.done += r.consumed();
    if (r.failed()) {
      // The reason is taken from errno after the failed read.
      read_error_ = "Impossible de lire " + p.string() + " : " + pmsi::errno_reason(errno) + ".";
      return false;
    }
    return true;
  }

  // --- N.log: the weeks in error, then the report.
  pmsi::Status read_log() {
    const fs::path p = path(".log");
    {
      // Opened once just to tell a missing N.log from an unreadable one. each_line treats a
      // missing file as empty, which here would look like a launch without a report.
      LineReader probe(p.string());
      if (!probe.open()) {
        if (probe.error() == ENOENT)
          return pmsi::Error{"Aucun lancement à résumer : " + p.string() + " est introuvable."};
        return pmsi::Error{"Impossible de lire " + p.string() + " : " + pmsi::errno_reason(probe.error()) +
                           "."};
      }
    }
    if (!each_line(p, [&](std::string_view l) { log_line(l); })) return stopped();
    return {};
  }

  // Week lines are taken wherever they appear. Count lines are taken only after the report
  // heading, and comparison rows only after the line of identical groupings. value_or(-1) marks a
  // count the report did not give; finish turns some of these into 0.
  void log_line(std::string_view l) {
    static constexpr std::string_view kEnreg = "Enreg n\xB0: ";
    if (starts_with(l, kEnreg)) return week_line(l.substr(kEnreg.size()));
    if (l.find("Rapport d'ex\xE9"
               "cution de VERDAN") != std::string_view::npos) {
      report_seen_ = true;
      return;
    }
    if (!report_seen_) return;
    BilanCounts& c = b_.counts;
    static constexpr std::string_view kRead = " Enregistrements lus dans le fichier : ";
    if (auto at = l.find(kRead); at != std::string_view::npos) {
      // The count precedes the phrase and the RHS file name follows it.
      c.rhs_read = leading_number(l.substr(0, at)).value_or(-1);
      b_.rhs_file = utf8(trim(l.substr(at + kRead.size())));
    } else if (l.find(" Enregistrements rejet\xE9s") != std::string_view::npos) {
      c.format_errors = leading_number(l).value_or(-1);
    } else if (l.find(" Enregistrements hors p\xE9riode") != std::string_view::npos) {
      c.out_of_period = leading_number(l).value_or(-1);
    } else if (l.find("  RHA  \xE9"
                      "crits") != std::string_view::npos &&
               !starts_with(trim(l), "SRHA")) {
      // The SRHA test keeps a line that begins with "SRHA" from being read as the RHA count.
      rha_written_ = leading_number(l).value_or(-1);
    } else if (l.find("  SRHA  \xE9"
                      "crits") != std::string_view::npos) {
      c.stays = leading_number(l).value_or(-1);
    } else if (l.find(" Suite de RHS avec probl") != std::string_view::npos) {
      c.sequence_errors = leading_number(l).value_or(-1);
    } else if (l.find("group\xE9s \xE0 l'identique") != std::string_view::npos) {
      c.same_grouping = leading_number(l).value_or(-1);
      if (auto open = l.find('('); open != std::string_view::npos)
        c.same_grouping_percent = decimal(l.substr(open + 1, l.find('%') - open - 1)).value_or(0);
      comparison_seen_ = true;
    } else if (comparison_seen_) {
      // Every line after the identical-grouping line is tried as a comparison row; lines that
      // match no label leave the table unchanged.
      comparison_row(l);
    }
  }

  void comparison_row(std::string_view l) {
    BilanComparison& t = b_.comparison;
    const std::string_view s = trim(l);
    std::int64_t* slot = nullptr;
    if (starts_with(s, "GHJ xxx            GHJ yyy"))
      slot = &t.ghj_ghj;
    else if (starts_with(s, "GHJ xxx            CM 90"))
      slot = &t.ghj_cm90;
    else if (starts_with(s, "CM 90             GHJ xxx"))
      slot = &t.cm90_ghj;
    else if (starts_with(s, "CM 90             CM 90, groupe diff"))
      slot = &t.cm90_cm90;
    else if (starts_with(s, "code retour diff"))
      slot = &t.return_code;
    // The count is the number that ends the row; -1 when the row ends in none.
    if (slot) *slot = trailing_number(s).value_or(-1);
  }

  // "7 - N° de SSR : 0000005 / 051999 : Erreur de groupage : 900 - 16 " or
  // "... : RHS hors période : ". The stay and week are written at their
  // widths, whatever they hold.
  void week_line(std::string_view l) {
    static constexpr std::string_view kStay = " - N\xB0 de SSR : ";
    const auto number = leading_number(l);
    const auto at = l.find(kStay);
    if (!number || at == std::string_view::npos) return;
    std::string_view rest = l.substr(at + kStay.size());
    // 19 bytes at least: stay (7), " / " (3), week (6) and " : " (3). The separators must sit at
    // offsets 7 and 16, otherwise the line is skipped.
    if (rest.size() < 7 + 3 + 6 + 3 || rest.substr(7, 3) != " / " || rest.substr(16, 3) != " : ") return;
    BilanRecord r;
    r.line = *number;
    r.stay = utf8(rest.substr(0, 7));
    r.week = utf8(rest.substr(10, 6));
    rest = rest.substr(19);
    int key;
    if (starts_with(rest, "Erreur de groupage : ")) {
      // 21 is the length of "Erreur de groupage : ".
      rest.remove_prefix(21);
      const auto ghj = leading_number(rest);
      const auto dash = rest.find(" - ");
      const auto code = dash == std::string_view::npos ? std::nullopt : leading_number(rest.substr(dash + 3));
      if (!ghj || !code) return;
      // For "900 - 16", the key is grouping_code_key(900, 16).
      key = grouping_code_key(static_cast<int>(*ghj), static_cast<int>(*code));
      // Only grouping errors count as weeks in error; outside-period weeks are counted separately
      // by the report.
      ++weeks_in_error_;
    } else if (starts_with(rest, "RHS hors p\xE9riode")) {
      key = grouping_code_key(formats::kOutsidePeriod.ghj, formats::kOutsidePeriodReturnCode);
    } else {
      // A stay of too many RHS: "Nombre de RHS trop important pour un séjour
      // (50 maximum) : 51", one of the stay's sequence problems.
      const auto colon = rest.rfind(" : ");
      // This text is merged in sequence_ with the findings of N.suite.err. When there is no " : ",
      // substr takes the whole rest. Any other kind of line is dropped.
      if (starts_with(rest, "Nombre de RHS")) ++sequence_[utf8(trim(rest.substr(0, colon)))];
      return;
    }
    BilanCode& c = codes_[key];
    c.code = key;
    ++c.count;
    // count keeps growing past kMaxRecordsPerCode; only the kept examples are capped.
    if (c.records.size() < kMaxRecordsPerCode) c.records.push_back(std::move(r));
  }

  // --- N.fmt.err: the lines format detection rejected.
  bool read_fmt_err() {
    return each_line(path(".fmt.err"), [&](std::string_view l) {
      static constexpr std::string_view kEnreg = "Enreg n\xB0: ", kStay = " - N\xB0 de SSR : ",
                                        kArrow = "  ->  ";
      if (!starts_with(l, kEnreg)) return;
      // Every rejected line is counted, even after the example list is full; finish compares this
      // total with the report's count.
      ++format_lines_;
      if (b_.format_records.size() >= kMaxRecordsPerCode) return;
      l.remove_prefix(kEnreg.size());
      BilanRecord r;
      // 0 when the line carries no number after its prefix.
      r.line = leading_number(l).value_or(0);
      const auto at = l.find(kStay);
      if (at != std::string_view::npos) {
        const std::string_view rest = l.substr(at + kStay.size());
        r.stay = utf8(rest.substr(0, 7));
        if (auto arrow = rest.find(kArrow); arrow != std::string_view::npos)
          r.value = utf8(trim(rest.substr(arrow + kArrow.size())));
      }
      b_.format_records.push_back(std::move(r));
    });
  }

  // --- N.suite.err: "N° de séjour : 0000007 - RHS n° 1 - Erreur : Sexe inconstant"
  bool read_suite_err() {
    return each_line(path(".suite.err"), [&](std::string_view l) {
      static constexpr std::string_view kError = " - Erreur : ";
      const auto at = l.find(kError);
      if (at == std::string_view::npos) return;
      // Findings are keyed by their UTF-8 text, so the same error in many stays adds up to one
      // finding.
      const std::string text = utf8(trim(l.substr(at + kError.size())));
      ++sequence_[text];
    });
  }

  // --- N.dif: stay (7), week (6), the grouping read (CM, GHJ, return code:
  // 7) and ours (7).
  bool read_dif() {
    return each_line(path(".dif"), [&](std::string_view l) {
      // 27 = 7 + 6 + 7 + 7 bytes; shorter lines are skipped.
      if (l.size() < 27) return;
      // Keeps CM and GHJ and drops the 2-byte return code: "0812345" becomes "08 123". Each line
      // counts one differing week and one more for its (read, ours) pair.
      auto group = [](std::string_view g) { return utf8(g.substr(0, 2)) + " " + utf8(g.substr(2, 3)); };
      ++pairs_[{group(l.substr(13, 7)), group(l.substr(20, 7))}];
      ++b_.differing_weeks;
    });
  }

  // --- N.rha: the grouped weeks by CM and GHJ.
  bool read_rha() {
    namespace rha = formats::rha;
    std::int64_t grouped = 0;
    bool found = false;
    const bool ok = each_line(
        path(".rha"),
        [&](std::string_view l) {
          // Lines too short to hold the GHJ field are skipped.
          if (l.size() < rha::ghj.end()) return;
          const std::string_view cm = l.substr(rha::cm.offset, rha::cm.width);
          const std::string_view ghj = l.substr(rha::ghj.offset, rha::ghj.width);
          const auto n = leading_number(cm);
          // Only CMs from 1 up to kFirstErrorCm - 1 count as grouped; blank CMs and error CMs are
          // left out.
          if (!n || *n < 1 || *n >= formats::kFirstErrorCm) return;
          ++grouped;
          // A damaged file's bytes become text here, once, like every other
          // field read: each form written from the model is valid UTF-8.
          ++cm_[utf8(cm)];
          ++ghj_[utf8(ghj)];
        },
        &found);
    rha_found_ = found;
    // weeks_grouped is set only when N.rha opened; otherwise finish estimates it from the report.
    if (found) b_.counts.weeks_grouped = grouped;
    return ok;
  }

  // --- The chaining report and error file, when the launch chained.
  bool read_chaining() {
    if (!b_.chained) return true;
    // A heading line ("... écrits dans ...") selects the step and gives its written count. The
    // next "dont nombre ..." line gives the linked count. at then goes back to none, so a second
    // "dont" line without a new heading is ignored.
    enum { none, step1, step2 } at = none;
    std::int64_t written[2] = {-1, -1};
    const bool ok = each_line(path(".chainage.log"), [&](std::string_view l) {
      if (l.find("crits dans le fichier ANO-PMSI:") != std::string_view::npos) {
        at = step1;
        written[0] = number_after_colon(l).value_or(-1);
      } else if (l.find("crits dans le fichier SRHA final") != std::string_view::npos) {
        at = step2;
        written[1] = number_after_colon(l).value_or(-1);
      } else if (l.find("dont nombre d'enregistrements sans erreur") != std::string_view::npos &&
                 at != none) {
        BilanChainingStep& s = at == step1 ? b_.etape1 : b_.etape2;
        const std::int64_t w = written[at == step1 ? 0 : 1];
        s.linked = number_after_colon(l).value_or(-1);
        // Set only when both counts are known and consistent: 120 written and 115 linked give 5
        // not linked.
        if (s.linked >= 0 && w >= s.linked) s.not_linked = w - s.linked;
        at = none;
      }
    });
    if (!ok) return false;
    return each_line(path(".chainage.err"), [&](std::string_view l) {
      // "A10 - N° Administratif dans ...: " (then a line with the record)
      std::size_t i = 0;
      if (l.empty() || l[0] < 'A' || l[0] > 'Z') return;
      while (i < l.size() && ((l[i] >= 'A' && l[i] <= 'Z') || (l[i] >= '0' && l[i] <= '9'))) ++i;
      // A code is a capital letter followed by capitals or digits, 2 to 5 characters in all, then
      // " - ". The record lines that follow such a line do not match and are skipped.
      if (i < 2 || i > 5 || l.substr(i, 3) != " - ") return;
      BilanFinding& f = chaining_[std::string(l.substr(0, i))];
      // The text is taken from the first occurrence of a code, with its trailing colons and spaces
      // removed: "A10 - N° Administratif dans ...: " gives code "A10".
      if (f.count++ == 0) {
        std::string_view text = trim(l.substr(i + 3));
        while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.remove_suffix(1);
        f.code = std::string(l.substr(0, i));
        f.text = utf8(text);
      }
    });
  }

  // --- The fields' values, from the launch's own transcoded input when it is
  // still the one of this launch (the next launch rewrites it).
  bool read_values() {
    const fs::path input = fs::path(dir_) / "$$$in.srt.recod";
    // Values are read only when the transcoded input is no newer than N.log and the newest launch
    // of the folder is this base. Otherwise records keep empty values and the Bilan still
    // succeeds.
    if (!fs::exists(input) || !newer_or_same(path(".log"), input)) return true;
    if (last_launch_base(dir_) != base_) return true;
    struct Want {
      std::int64_t line;
      BilanCode* code;
      std::size_t index;
    };
    std::vector<Want> wanted;
    for (auto& [key, c] : codes_)
      for (std::size_t i = 0; i < c.records.size(); ++i)
        if (field_of(key, 1)) wanted.push_back({c.records[i].line, &c, i});
    if (wanted.empty()) return true;
    // Sorting by line number lets a single pass over the input serve every wanted record. The
    // pointers stay valid because std::map never moves its elements and codes_ is not changed
    // during the pass.
    std::sort(wanted.begin(), wanted.end(), [](const Want& a, const Want& b) { return a.line < b.line; });
    std::size_t next = 0;
    std::int64_t number = 0;
    return each_line(input, [&](std::string_view l) {
      // Input lines are numbered from 1, as the report's record numbers are compared with them.
      ++number;
      while (next < wanted.size() && wanted[next].line < number) ++next;
      // Several records may name the same line, for example under different codes, so all of them
      // are served before moving on.
      for (; next < wanted.size() && wanted[next].line == number; ++next) {
        BilanRecord& r = wanted[next].code->records[wanted[next].index];
        r.value = value_of(l, wanted[next].code->code, r.stay);
      }
    });
  }

  // The field of `code` in an input line, when the line is the record's (its
  // stay number is the one the report gives).
  static std::string value_of(std::string_view line, int code, const std::string& stay) {
    namespace rhs = formats::rhs;
    // The format is found from the code at a fixed offset. A line too short to hold it, or with an
    // unknown code, gives an empty value.
    if (line.size() < rhs::kFormatCodeOffset + rhs::kFormatCodeWidth) return {};
    const rhs::FormatSpec* format =
        rhs::find_format(line.substr(rhs::kFormatCodeOffset, rhs::kFormatCodeWidth));
    if (!format) return {};
    std::string_view record = format->leading_grouping ? line.substr(rhs::kLeadingGroupingWidth) : line;
    const auto& s = rhs::v1::stay_number;
    // The stay number must equal the one the report gave, so a line that is not this record's
    // gives an empty value instead of another stay's field.
    if (record.size() < s.end() || utf8(record.substr(s.offset, s.width)) != stay) return {};
    const auto where = field_of(code, format->rhs_version);
    if (!where || where->first >= record.size()) return {};
    // substr clamps the width, so a field cut short by the end of the record gives its part that
    // is present.
    return utf8(record.substr(where->first, where->second));
  }

  void finish() {
    BilanCounts& c = b_.counts;
    // Counts the report did not give (-1) become 0. The format errors then take the larger of the
    // report's count and the lines of N.fmt.err.
    if (c.format_errors < 0) c.format_errors = 0;
    if (c.out_of_period < 0) c.out_of_period = 0;
    if (c.sequence_errors < 0) c.sequence_errors = 0;
    c.format_errors = std::max(c.format_errors, format_lines_);
    c.weeks_blocking = weeks_in_error_;
    // The controls' non-blocking codes are written nowhere: weeks_warning
    // stays unknown.
    if (!rha_found_ && rha_written_ >= 0)
      c.weeks_grouped = std::max<std::int64_t>(0, rha_written_ - weeks_in_error_ - c.out_of_period);

    for (auto& [key, code] : codes_) {
      code.info = code_info(key);
      // A code with no entry in the table counts as blocking.
      code.blocking = code.info ? code.info->blocking : true;
      b_.codes.push_back(std::move(code));
    }
    // Codes come out by count, largest first; ties stay in ascending code order.
    b_.codes = most_first(std::move(b_.codes), [](const BilanCode& x) { return x.count; });

    const std::int64_t grouped = std::max<std::int64_t>(c.weeks_grouped, 0);
    auto shares = [grouped](const std::unordered_map<std::string, std::int64_t>& m) {
      std::vector<BilanShare> v;
      for (const auto& [key, n] : m)
        v.push_back({key, n, grouped ? static_cast<double>(n) * 100.0 / static_cast<double>(grouped) : 0.0});
      std::sort(v.begin(), v.end(), [](const BilanShare& a, const BilanShare& b) {
        // Ties fall back to the key because an unordered_map gives no fixed order, which keeps the
        // lists the same from one run to the next.
        return a.weeks != b.weeks ? a.weeks > b.weeks : a.key < b.key;
      });
      return v;
    };
    b_.cms = shares(cm_);
    b_.ghjs = shares(ghj_);
    // Only the first kTopGroups GHJs are kept; every CM stays.
    if (b_.ghjs.size() > kTopGroups) b_.ghjs.resize(kTopGroups);

    for (const auto& [pair, n] : pairs_) b_.differences.push_back({pair.first, pair.second, n});
    b_.differences = most_first(std::move(b_.differences), [](const BilanDifference& d) { return d.weeks; });
    // Sequence findings have no code, only their text and count.
    for (const auto& [text, n] : sequence_) b_.sequence_findings.push_back({"", text, n});
    b_.sequence_findings =
        most_first(std::move(b_.sequence_findings), [](const BilanFinding& f) { return f.count; });
    for (auto& [code, f] : chaining_) b_.chaining_findings.push_back(std::move(f));
    b_.chaining_findings =
        most_first(std::move(b_.chaining_findings), [](const BilanFinding& f) { return f.count; });
  }

  std::string dir_, base_, read_error_;
  Progress progress_;
  Bilan b_;
  bool report_seen_ = false, comparison_seen_ = false, rha_found_ = false;
  // rha_written_ stays -1 when the report gives no RHA count; finish then makes no estimate.
  std::int64_t rha_written_ = -1, weeks_in_error_ = 0, format_lines_ = 0;
  std::map<int, BilanCode> codes_;
  std::unordered_map<std::string, std::int64_t> cm_, ghj_;
  std::map<std::pair<std::string, std::string>, std::int64_t> pairs_;
  std::map<std::string, std::int64_t> sequence_;
  std::map<std::string, BilanFinding> chaining_;
};

}  // namespace

// Picks the base of the newest N.log that has an N.fmt.err beside it; at equal times, the smaller
// name wins. An error while listing the folder ends the scan with the best base found so far.
// Nothing is returned when no base qualifies.
std::optional<std::string> last_launch_base(const std::string& work_dir) {
  std::error_code ec;
  fs::directory_iterator it(work_dir, ec), end;
  std::optional<std::string> best;
  fs::file_time_type best_time{};
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // The size test also skips a file named just ".log", which has no base.
    if (name.size() <= 4 || name.substr(name.size() - 4) != ".log") continue;
    const std::string base = name.substr(0, name.size() - 4);
    // A grouper's report has its format error file beside it; the chaining
    // report (N.chainage.log) and the steps' own logs have not.
    if (base.size() > 9 && base.substr(base.size() - 9) == ".chainage") continue;
    std::error_code e;
    if (!it->is_regular_file(e) || !fs::exists(fs::path(work_dir) / (base + ".fmt.err"), e)) continue;
    const auto t = fs::last_write_time(p, e);
    if (e) continue;
    if (!best || t > best_time || (t == best_time && base < *best)) {
      best = base;
      best_time = t;
    }
  }
  return best;
}

pmsi::Result<Bilan> build_bilan(const std::string& work_dir, const std::string& base,
                                const BilanProgress& progress) {
  // An empty base, or one holding '/' or '\', is refused, so every path built from it stays inside
  // the working folder.
  if (base.empty() || base.find_first_of("/\\") != std::string::npos)
    return pmsi::Error{"Nom de lancement incorrect : " + base};
  return Builder(work_dir, base, progress).build();
}

}  // namespace kestro
