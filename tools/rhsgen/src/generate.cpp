// The stays: who the patient is, when the stay begins and ends, its weeks,
// care units, presence days, scores, rehabilitation durations and acts; then
// the faults asked for, and the lines in the front end's sort order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "calendar.h"
#include "common/paths.h"
#include "computed_grouping.h"
#include "faults.h"
#include "formats/grouping_codes.h"
#include "record.h"
#include "rhsgen/catalogue.h"
#include "rhsgen/rhsgen.h"
#include "rng.h"

namespace rhsgen {

namespace {

using namespace detail;
namespace v1 = formats::rhs::v1;

// First and last ISO week of a semester (1999 splits after week 25, 1998
// ends with week 53), as the grouper's period window has them.
struct Window {
  long first_monday;
  int weeks;
};

// Example: semester 2 of 1998 covers weeks 27-53, which is 27 weeks; 1999 has weeks 1-25 in
// semester 1 and weeks 26-52 in semester 2.
Window semester_window(int semester, int year) {
  int first = 1, last = 26;
  if (semester == 2) {
    first = 27;
    last = year == 1998 ? 53 : 52;
  }
  // The conditional chooses which bound is assigned: `last` for semester 1, `first` for semester
  // 2.
  if (year == 1999) (semester == 1 ? last : first) = semester == 1 ? 25 : 26;
  return {iso_week_monday(year, first), last - first + 1};
}

struct Stay {
  int format = 0;
  char hosp_type = '1';
  bool has_entry = true;
  long entry = 0;        // serial day (also used for presence when not written)
  long exit = -1;        // serial day, -1: no exit in this file
  int first_week = 0;    // week indexes relative to the semester's first week
  int last_week = 0;
};

class Generator {
 public:
  // All random draws come from one generator seeded with o.seed. `o`, `c` and `sink` are held by
  // reference and must outlive the Generator.
  Generator(const Options& o, const Catalogue& c, const ByteSink& sink, ComputedGrouping* grouping)
      : o_(o), c_(c), sink_(sink), grouping_(grouping), rng_(o.seed),
        window_(semester_window(o.semester, o.year)) {
    for (int w : o.format_weights) weight_total_ += w;
    summary_.classification = c.origin;
    // Week indexes of the first and last weeks of the year, relative to the
    // semester's first week.
    year_first_week_ = static_cast<int>((iso_week_monday(o.year, 1) - window_.first_monday) / 7);
    year_last_week_ = year_first_week_ - 1 +
                      static_cast<int>((iso_week_monday(o.year + 1, 1) - iso_week_monday(o.year, 1)) / 7);
  }

  pmsi::Result<Summary> run() {
    // Stay numbers start between 1000 and 9999 and grow by 1 or 2 per stay, so they ascend through
    // the file.
    long stay_number = rng_.range(1000, 9999);
    out_.reserve(kChunk + 4096);
    // emit_stay stops mid-stay once o_.count is reached, so exactly that many lines are written.
    while (summary_.lines < o_.count) {
      stay_number += rng_.range(1, 2);
      // Seven digits is the width the stay number is written with ("%07ld").
      if (stay_number > 9999999) return pmsi::Error{"more stays than 7-digit stay numbers allow"};
      make_stay(stay_number);
      if (!emit_stay()) return pmsi::Error{"write failed"};
    }
    // This writes whatever is left in the buffer after the last full chunk.
    if (!out_.empty() && !sink_(out_)) return pmsi::Error{"write failed"};
    return summary_;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;

  int pick_format() {
    // Weighted draw: with weights {3, 1, 0, 0, 0, 0}, r from 0 to 2 picks format 0 and r = 3 picks
    // format 1.
    int r = rng_.below(weight_total_);
    for (int i = 0; i < 6; ++i) {
      r -= o_.format_weights[static_cast<std::size_t>(i)];
      if (r < 0) return i;
    }
    return 0;
  }

  int pick_length() {
    // Stay length in weeks: 40% get 1-4, 35% get 5-12, 20% get 13-30 and 5% get 31-60.
    const int band = rng_.below(100);
    if (band < 40) return rng_.range(1, 4);
    if (band < 75) return rng_.range(5, 12);
    if (band < 95) return rng_.range(13, 30);
    return rng_.range(31, 60);
  }

  // Out-of-period weeks still allowed so that they make up the rate asked for.
  long out_of_period_allowance(long in_period_lines) const {
    const double r = o_.faults.out_of_period;
    if (r <= 0) return 0;
    // Allowed lines are r/(1-r) times the in-period lines, counting those already written plus
    // this stay's. Example: r = 0.1 with 900 in-period lines allows 100; if 60 have already been
    // written, 40 remain.
    const double allowed = r / (1 - r) * static_cast<double>(summary_.lines - summary_.out_of_period +
                                                             in_period_lines);
    return std::max(0L, static_cast<long>(allowed) - summary_.out_of_period);
  }

  long monday(int week_index) const { return window_.first_monday + 7L * week_index; }

  void make_stay(long stay_number) {
    Stay s;
    s.format = pick_format();
    stay_format_ = s.format;
    const int t = rng_.below(100);
    s.hosp_type = t < 75 ? '1' : t < 90 ? '2' : t < 95 ? '3' : '4';
    const int length = pick_length();
    // The range keeps last_week at 0 or more and first_week at most the semester's last index, so
    // every drawn stay touches the semester.
    s.first_week = rng_.range(-(length - 1), window_.weeks - 1);
    s.last_week = s.first_week + length - 1;
    // Type 1 enters on any day of its first week; the other types enter on one of the first five
    // days.
    s.entry = monday(s.first_week) + rng_.below(s.hosp_type == '1' ? 7 : 5);
    s.entry = avoid_early_january(s.entry);
    // Entry may have moved, so its week index is recomputed. The +7000/-1000 shift makes the
    // division round down for days before the semester: 3 days before first_monday gives 6997 / 7
    // - 1000 = -1, not 0.
    s.first_week = static_cast<int>((s.entry - window_.first_monday + 7000) / 7 - 1000);
    if (s.first_week > s.last_week) s.last_week = s.first_week;
    s.has_entry = s.hosp_type == '1' || rng_.below(10) != 0;  // optional but for type 1
    // Type 1 always has an exit in this file, the other types 80% of the time. The exit falls in
    // the last week but never before entry.
    if (s.hosp_type == '1' || rng_.below(10) < 8) {
      s.exit = monday(s.last_week) + rng_.below(s.hosp_type == '1' ? 7 : 5);
      if (s.exit < s.entry) s.exit = s.entry;
    }

    // Weeks written: those of the semester, and as many out-of-period weeks
    // as the rate still allows on the side of the semester that stays in its
    // year (after semester 1, before semester 2), so that a stay's weeks keep
    // one year as the sequence checks want.
    int lo = std::max(s.first_week, 0);
    int hi = std::min(s.last_week, window_.weeks - 1);
    const long allowance = out_of_period_allowance(hi - lo + 1);
    // Semester 1 extends past its end towards the year's last week, and semester 2 extends back
    // towards the year's first week. Each extension is at most the allowance and never goes beyond
    // the stay's own weeks.
    if (o_.semester == 1)
      hi += static_cast<int>(std::min<long>(std::min(s.last_week, year_last_week_) - hi, allowance));
    else
      lo -= static_cast<int>(std::min<long>(lo - std::max(s.first_week, year_first_week_), allowance));
    hi = std::max(hi, lo - 1);

    // Who the patient is; constant over the stay.
    RhsRecord base;
    base.set(v1::finess, o_.finess);
    char text[32];
    std::snprintf(text, sizeof text, "%07ld", stay_number);
    base.set(v1::stay_number, text);
    base.set_char(v1::hosp_type, s.hosp_type);
    // The IPP is a random number from 1 to 999999999, zero-padded to 10 digits.
    std::snprintf(text, sizeof text, "%010d", rng_.range(1, 999999999));
    base.set(v1::ipp, text);
    // 3% of patients are aged 2-17 and the rest 18-97. Birth is entry minus that many 365-day
    // years and up to 364 more days.
    const int age = rng_.below(100) < 3 ? rng_.range(2, 17) : rng_.range(18, 97);
    const long birth = s.entry - 365L * age - rng_.below(365);
    put_date(base.at(v1::birth_date), birth);
    base.set_char(v1::sex, rng_.below(2) ? '2' : '1');
    base.set(v1::postal_code, rng_.pick(c_.postal_codes));
    if (s.has_entry) {
      put_date(base.at(v1::entry_date), s.entry);
      const char mode = "0678"[rng_.below(4)];
      base.set_char(v1::entry_mode, mode);
      // The entry origin depends on the mode: mode '8' takes blank, 5, 6 or 7, and the other modes
      // take 1-4.
      base.set_char(v1::entry_origin, mode == '8' ? " 567"[rng_.below(4)] : "1234"[rng_.below(4)]);
    }
    if (rng_.below(10) < 7) {
      // 70% of stays get a delay date, up to 60 days before entry and never after it.
      const long delay = avoid_early_january(s.entry - rng_.range(0, 60));
      put_date(base.at(v1::delay_date), std::min(delay, s.entry));
    }
    // 3% of stays take "ZAIGU " as their main diagnosis.
    const bool aigu = rng_.below(100) < 3;
    base.set_diagnosis(0, aigu ? std::string_view("ZAIGU ") : std::string_view(rng_.pick(c_.main_diagnoses)));
    // No second diagnosis begins with "Z", which would be refused after "ZAIGU".
    base.set_diagnosis(1, rng_.pick(c_.second_diagnoses));
    if (rng_.below(2)) {
      const std::string& third = rng_.pick(c_.third_diagnoses);
      // A third diagnosis equal to the first or second is left out; a third equal to the second is
      // one of the faults that inject_non_blocking_fault writes.
      if (third != base.diagnosis_code(0) && third != base.diagnosis_code(1)) base.set_diagnosis(2, third);
    }
    const int assoc = rng_.below(6);
    // Zero to five associated diagnoses go into positions 3-7.
    for (int i = 0; i < assoc; ++i) base.set_diagnosis(3 + i, rng_.pick(c_.assoc_diagnoses));
    for (int i = 0; i < 6; ++i) base.at(v1::scores)[i] = static_cast<char>('1' + rng_.below(4));
    base.set_char(v1::flag_153, rng_.below(3) ? '1' : '2');
    base.plus_padding = rng_.below(2) != 0;
    // This is the index into kUnits of the current care unit; it changes only when a week is
    // split.
    int um = rng_.below(static_cast<int>(kUnits.size()));

    records_.clear();
    for (int w = lo; w <= hi; ++w) {
      const bool edge = w == lo || w == hi;
      // Partial care (types 2-4) leaves out 10% of the weeks other than the first and last
      // written.
      if (s.hosp_type != '1' && !edge && rng_.below(10) == 0) continue;  // partial care skips weeks
      const long mon = monday(w);
      const long first_day = std::max(mon, s.entry);
      // Presence runs from the later of Monday and entry to the earlier of Sunday and exit, or to
      // Sunday when there is no exit.
      const long last_day = std::min(mon + 6, s.exit >= 0 ? s.exit : mon + 6);
      int mask = 0;
      for (long d = first_day; d <= last_day; ++d) {
        const int wd = iso_weekday(d);
        // Type 1 is present on every day of that range. The other types are present on each
        // weekday numbered below 5 with chance 6 in 10.
        if (s.hosp_type == '1' || (wd < 5 && rng_.below(10) < 6)) mask |= 1 << wd;
      }
      // A week where no day was drawn still gets one: the weekday of first_day, kept within the
      // week.
      if (mask == 0) mask = 1 << iso_weekday(std::min(std::max(first_day, mon), mon + 6));
      const bool exit_week = s.exit >= mon && s.exit <= mon + 6;

      RhsRecord r = base;
      const IsoWeek iw = iso_week(mon);
      // The week field is WWYYYY for the ISO week, so week 7 of 2000 gives "072000".
      std::snprintf(text, sizeof text, "%02d%04d", iw.week, iw.year);
      r.set(v1::week, text);
      if (exit_week) {
        put_date(r.at(v1::exit_date), s.exit);
        const char mode = "06789"[rng_.below(5)];
        r.set_char(v1::exit_mode, mode);
        // The exit destination follows the mode: mode '8' takes blank, 5, 6 or 7, mode '9' takes
        // blank, and the other modes take 1-4.
        r.set_char(v1::exit_destination, mode == '8' ? " 567"[rng_.below(4)]
                                         : mode == '9' ? ' '
                                                       : "1234"[rng_.below(4)]);
      }
      vary_week(base, r);

      // A change of care unit within the week splits it in two RHS.
      const int days = __builtin_popcount(static_cast<unsigned>(mask));
      // 6% of type 1 weeks split between two care units, but only weeks with at least two days
      // that are neither the first written week nor the exit week. Example: a Mon-Sun mask with
      // keep = 3 gives Mon-Wed to the first RHS and Thu-Sun to the second.
      if (s.hosp_type == '1' && days >= 2 && !exit_week && w > lo && rng_.below(100) < 6) {
        const int keep = rng_.range(1, days - 1);
        int first_mask = 0, seen = 0;
        for (int d = 0; d < 7; ++d)
          if (mask & (1 << d) && seen++ < keep) first_mask |= 1 << d;
        add_record(r, first_mask, um);
        // Adding 1 to 7 modulo 8 always lands on a unit other than the current one.
        um = (um + 1 + rng_.below(static_cast<int>(kUnits.size()) - 1)) % static_cast<int>(kUnits.size());
        RhsRecord second_part = r;
        // The second part gets its own durations, acts and read grouping; add_record then
        // overwrites its presence days and unit.
        vary_week(base, second_part);
        add_record(second_part, mask & ~first_mask, um);
      } else {
        add_record(r, mask, um);
      }
    }
    sequence_fault_at_ = -1;
    // Only stays with two or more records can get a sequence fault; its record index, or -1, is
    // kept for emit_stay.
    if (records_.size() >= 2 && rng_.chance(o_.faults.sequence))
      sequence_fault_at_ = inject_sequence_fault(rng_, s.hosp_type == '1', s.has_entry, records_, kUnits);
    ++summary_.stays;
  }

  // This writes bit d of the mask as day d, sets the unit and appends a copy of r, so the caller
  // may go on changing r afterwards.
  void add_record(RhsRecord& r, int mask, int um) {
    char* p = r.at(v1::presence_days);
    for (int d = 0; d < 7; ++d) p[d] = mask & (1 << d) ? '1' : '0';
    r.set(v1::um, kUnits[static_cast<std::size_t>(um)]);
    records_.push_back(r);
  }

  // What changes from one week to the next: scores drift, durations, acts,
  // the grouping that the sender's grouper found (drawn here; emit_stay may
  // set it to the one verdan computes once the record is final).
  void vary_week(const RhsRecord& base, RhsRecord& r) {
    char* scores = r.at(v1::scores);
    // Scores restart from the base each week, so a drift (one week in 5, one score by 1, kept
    // within 1-4) does not accumulate.
    std::memcpy(scores, base.get(v1::scores).data(), v1::scores.width);
    if (rng_.below(5) == 0) {
      char& s = scores[rng_.below(6)];
      s = static_cast<char>(std::clamp(s + (rng_.below(2) ? 1 : -1), int{'1'}, int{'4'}));
    }
    char text[8];
    for (int k = 0; k < 12; ++k) {
      // Each of the 12 durations is zero 55% of the time and otherwise 15 to 750 minutes, which
      // fits "%4d".
      int minutes = rng_.below(100) < 45 ? rng_.range(15, 150) * rng_.range(1, 5) : 0;
      std::snprintf(text, sizeof text, "%4d", minutes);
      std::memcpy(r.at(v1::durations) + 4 * k, text, 4);
    }
    const int band = rng_.below(10);
    // Half the weeks have no act, 40% have 1-4 acts and 10% have 5 up to kMaxActs.
    r.act_count = band < 5 ? 0 : band < 9 ? rng_.range(1, 4) : rng_.range(5, kMaxActs);
    r.act_width = formats::rhs::kFormats[static_cast<std::size_t>(stay_format_)].act_width;
    const bool ccam = r.act_width == formats::rhs::kCcamActWidth;
    for (int i = 0; i < r.act_count; ++i) {
      const std::string* code = ccam ? &rng_.pick(c_.ccam_acts) : &rng_.pick(c_.cdam_acts);
      // In CCAM formats, a share o_.old_ccam.rate of the acts takes an old code: a deleted one
      // with chance o_.old_ccam.deleted, otherwise a V0 code.
      if (ccam && rng_.chance(o_.old_ccam.rate)) {
        code = &rng_.pick(rng_.chance(o_.old_ccam.deleted) ? c_.ccam_deleted_codes : c_.ccam_v0_codes);
      }
      std::memcpy(r.acts[static_cast<std::size_t>(i)].data(), code->data(), r.act_width);
    }
    char* g = r.read_grouping.data();
    std::memcpy(g, c_.classif_version.data(), 2);
    // 90% of read groupings are a grouping from the tree with return code "00". The rest carry the
    // blocking-control CM and GHJ with one of four blocking return codes. cm % 100 and ghj % 1000
    // keep the values to 2 and 3 digits.
    if (rng_.below(10) < 9) {
      const auto& [cm, ghj] = rng_.pick(c_.groupings);
      std::snprintf(text, sizeof text, "%02d%03d", cm % 100, ghj % 1000);
      std::memcpy(g + 2, text, 5);
      std::memcpy(g + 7, "00", 2);
    } else {
      static constexpr int kBlockingCodes[] = {47, 50, 54, 77};
      std::snprintf(text, sizeof text, "%02d%03d%02d", formats::kBlockingControl.cm, formats::kBlockingControl.ghj,
                    kBlockingCodes[rng_.below(4)]);
      std::memcpy(g + 2, text, 7);
    }
  }

  bool emit_stay() {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      RhsRecord& r = records_[i];
      // The line count may cut the last stay short, in which case the later records are not
      // written.
      if (summary_.lines >= o_.count) break;
      // Counted once the record that shows it is written (the count may cut
      // the last stay short).
      if (static_cast<int>(i) == sequence_fault_at_) ++summary_.sequence_faults;
      // A stay that holds a sequence fault keeps its presence days when a blocking fault is
      // injected.
      if (rng_.chance(o_.faults.blocking) && inject_blocking_fault(rng_, c_, r, sequence_fault_at_ >= 0))
        ++summary_.blocking_faults;
      if (rng_.chance(o_.faults.non_blocking) && inject_non_blocking_fault(rng_, c_, r))
        ++summary_.non_blocking_faults;
      const std::size_t start = out_.size();
      render(r, stay_format_, out_);
      const std::size_t end = out_.size();
      // The grouping is computed on the line as rendered, after its field faults.
      set_identical_grouping(start, end);
      out_.append("\r\n");
      ++summary_.lines;
      ++summary_.per_format[static_cast<std::size_t>(stay_format_)];
      // Old codes are counted after the faults, which may have replaced an act.
      if (o_.old_ccam.rate > 0) count_old_ccam(r);
      if (!in_period(r)) ++summary_.out_of_period;
      // A format fault adds a spoiled copy of the line as an extra line, never past o_.count. It
      // counts as a line but not in per_format.
      if (summary_.lines < o_.count && rng_.chance(o_.faults.format)) {
        std::string copy = out_.substr(start, end - start);
        spoil_format(rng_, stay_format_, copy);
        out_.append(copy);
        out_.append("\r\n");
        ++summary_.lines;
        ++summary_.format_faults;
      }
      // Output reaches the sink in chunks of at least 1 MiB; out_ was reserved slightly above that
      // size.
      if (out_.size() >= kChunk) {
        if (!sink_(out_)) return false;
        out_.clear();
      }
    }
    return true;
  }

  // The read grouping of the line at out_[start, end) becomes, for the share
  // asked for, the grouping verdan computes for the record as written.
  void set_identical_grouping(std::size_t start, std::size_t end) {
    const formats::rhs::FormatSpec& spec = formats::rhs::kFormats[static_cast<std::size_t>(stay_format_)];
    // Only leading-grouping formats carry a read grouping at the start of the line, and the share
    // o_.identical of those lines gets the computed grouping.
    if (!grouping_ || !spec.leading_grouping || !rng_.chance(o_.identical)) return;
    const std::size_t record = start + formats::rhs::kLeadingGroupingWidth;
    // The record passed to ComputedGrouping::of starts after the leading grouping and ends before
    // the "\r\n", which is appended later.
    const auto g = grouping_->of(std::string_view(out_).substr(record, end - record), spec.act_width);
    std::copy(g.begin(), g.end(), out_.begin() + static_cast<std::ptrdiff_t>(start));
    ++summary_.identical_groupings;
  }

  // Counted as written: a field fault may have replaced an old code.
  void count_old_ccam(const RhsRecord& r) {
    if (r.act_width != formats::rhs::kCcamActWidth) return;
    for (int i = 0; i < r.act_count; ++i) {
      const std::string_view act(r.acts[static_cast<std::size_t>(i)].data(), r.act_width);
      auto in = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), act) != v.end(); };
      // A code that appears in both lists counts only as V0.
      if (in(c_.ccam_v0_codes))
        ++summary_.ccam_v0_acts;
      else if (in(c_.ccam_deleted_codes))
        ++summary_.ccam_deleted_acts;
    }
  }

  bool in_period(const RhsRecord& r) const {
    std::string_view w = r.get(v1::week);
    // The WWYYYY week field is compared as year * 100 + week (199827 for week 27 of 1998) with the
    // ISO weeks of the window's first and last Mondays.
    const int week = (w[0] - '0') * 10 + (w[1] - '0');
    const int year = (w[2] - '0') * 1000 + (w[3] - '0') * 100 + (w[4] - '0') * 10 + (w[5] - '0');
    const IsoWeek first = iso_week(window_.first_monday);
    const IsoWeek last = iso_week(window_.first_monday + 7L * (window_.weeks - 1));
    const long code = year * 100L + week;
    return code >= first.code() && code <= last.code();
  }

  static constexpr std::array<std::string_view, 8> kUnits{"0101", "0102", "0110", "0201",
                                                          "0202", "0305", "0310", "1201"};

  const Options& o_;
  const Catalogue& c_;
  const ByteSink& sink_;
  ComputedGrouping* grouping_;  // null: read groupings drawn at random only
  Rng rng_;
  Window window_;
  int weight_total_ = 0;
  int year_first_week_ = 0, year_last_week_ = 0;
  int stay_format_ = 0;
  int sequence_fault_at_ = -1;
  Summary summary_;
  std::vector<RhsRecord> records_;
  std::string out_;
};

}  // namespace

bool needs_tables(const Options& options) {
  // Tables are needed only when a format with a leading grouping has a positive weight and
  // o.identical is above 0.
  bool leading = false;
  for (std::size_t i = 0; i < kFormatCodes.size(); ++i)
    leading = leading || (formats::rhs::kFormats[i].leading_grouping && options.format_weights[i] > 0);
  return leading && options.identical > 0;
}

pmsi::Result<Summary> generate(const Options& options, const Catalogue& catalogue, const ByteSink& sink,
                               detail::ComputedGrouping* grouping) {
  // Generator draws from every one of these lists with rng_.pick, so an empty list stops the run
  // here.
  if (catalogue.main_diagnoses.empty() || catalogue.second_diagnoses.empty() ||
      catalogue.third_diagnoses.empty() || catalogue.assoc_diagnoses.empty() ||
      catalogue.cdam_acts.empty() || catalogue.ccam_acts.empty() || catalogue.groupings.empty() ||
      catalogue.postal_codes.empty() || catalogue.ccam_v0_codes.empty() ||
      catalogue.ccam_deleted_codes.empty())
    return pmsi::Error{"the classification gives no code for some list"};
  std::unique_ptr<detail::ComputedGrouping> opened;
  // A grouping passed by the caller is used as given. Otherwise the tables are opened here, and
  // `opened` keeps them alive until the run returns.
  if (!grouping && needs_tables(options)) {
    auto tables = detail::ComputedGrouping::open(options.tables);
    if (!tables) return pmsi::Error{tables.error()};
    opened = std::move(tables.value());
    grouping = opened.get();
  }
  // When no tables are needed, read groupings stay random even if a grouping was passed.
  Generator g(options, catalogue, sink, needs_tables(options) ? grouping : nullptr);
  return g.run();
}

pmsi::Result<std::string> generate_to_string(const Options& options, const Catalogue& catalogue,
                                             Summary* summary) {
  std::string text;
  // This sink never fails, so no write error can come from it.
  auto result = generate(options, catalogue, [&](std::string_view bytes) {
    text.append(bytes);
    return true;
  });
  if (!result) return pmsi::Error{result.error()};
  if (summary) *summary = result.value();
  return text;
}

}  // namespace rhsgen

namespace rhsgen {

pmsi::Result<Summary> run(const Options& options) {
  // The built-in catalogue is used unless a sources directory is given or, in builds with
  // RHSGEN_DEFAULT_TABLES_SRC, that directory exists; a source error ends the run.
  Catalogue catalogue = Catalogue::built_in();
  std::string dir = options.tables_src;
#ifdef RHSGEN_DEFAULT_TABLES_SRC
  if (dir.empty() && pmsi::is_directory(RHSGEN_DEFAULT_TABLES_SRC)) dir = RHSGEN_DEFAULT_TABLES_SRC;
#endif
  if (!dir.empty()) {
    auto loaded = Catalogue::from_sources(dir);
    if (!loaded) return pmsi::Error{loaded.error()};
    catalogue = std::move(loaded.value());
  }
  std::string list = options.ccam_v0_list;
#ifdef RHSGEN_DEFAULT_CCAM_V0_LIST
  if (list.empty() && pmsi::exists(RHSGEN_DEFAULT_CCAM_V0_LIST)) list = RHSGEN_DEFAULT_CCAM_V0_LIST;
#endif
  // The old-CCAM list is read last, over whichever catalogue was chosen.
  if (!list.empty()) {
    auto status = catalogue.read_ccam_v0_list(list);
    if (!status) return pmsi::Error{status.error()};
  }
  // The tables before the output file: a run that cannot start leaves no file.
  std::unique_ptr<detail::ComputedGrouping> grouping;
  if (needs_tables(options)) {
    auto opened = detail::ComputedGrouping::open(options.tables);
    if (!opened) return pmsi::Error{opened.error() + " (--tables DIR names them; --identical 0 needs none)"};
    grouping = std::move(opened.value());
  }
  const bool to_stdout = options.output.empty() || options.output == "-";
  std::FILE* out = stdout;
  pmsi::FilePtr file;
  if (!to_stdout) {
    auto opened = pmsi::open_file(options.output, "wb");
    if (!opened) return pmsi::Error{opened.error()};
    file = std::move(opened.value());
    out = file.get();
  }
#ifdef _WIN32
  // On Windows, binary mode stops stdout from turning the "\n" of each "\r\n" into another "\r\n".
  if (to_stdout) _setmode(_fileno(stdout), _O_BINARY);
#endif
  auto summary = generate(
      options, catalogue,
      [&](std::string_view bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(); },
      grouping.get());
  if (!summary) return pmsi::Error{"'" + (to_stdout ? std::string("-") : options.output) + "': " + summary.error()};
  // Write errors that fwrite did not report can still surface when the stream is flushed or
  // closed.
  if (std::fflush(out) != 0) return pmsi::Error{"'" + options.output + "': write failed"};
  // release() hands the FILE to fclose, so the FilePtr does not close it a second time.
  if (file && std::fclose(file.release()) != 0) return pmsi::Error{"'" + options.output + "': write failed"};
  return summary;
}

}  // namespace rhsgen
