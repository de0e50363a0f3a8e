/*
 * Builds one RHA line for each grouped record and counts how the grouping read from the record
 * compares with the one computed. write_rha has format_rha lay the fields out in a fixed order
 * into a fixed buffer, drawn from the grouped record, the RhaInput values and the stay's
 * StayContext, and then appends the raw record's acts tail, cut to fit. write_rha then writes the
 * line with its break when an RHA writer is set, and compare_groupings tallies the result.
 * StayContext carries state across the records of a stay: the entry and exit markers set its stay
 * flags, which srha.cpp's stay_type reads, and its geography memo keeps the last postal code's geo
 * code.
 */
#include "grouper/rha.h"

#include <algorithm>
#include <cstring>

#include "common/fields.h"
#include "common/textfile.h"
#include "grouper/tables.h"
#include "group_fields.h"
#include "rha_text.h"
#include "formats/rha.h"
#include "formats/rhs.h"
#include "grouper/dates.h"

namespace grouper {

namespace v1 = formats::rhs::v1;
namespace v23 = formats::rhs::v23;
namespace rha = formats::rha;
namespace {

using detail::clamp;
using detail::put_bytes;
using detail::put_int;
using detail::put_literal;
using detail::sub;

// Upper bound of the three-digit day fields (days from entry, delay).
constexpr long kMaxDays = 999;
// The RHS number field has two digits, so indexes past 98 all print as 99.
constexpr int kMaxRhsNumber = 99;

// Both error categories, 90 and 99, count alike in compare_groupings.
bool is_error_cm(std::string_view cm) { return cm == "90" || cm == "99"; }

// year * 100 + week number of a WWYYYY field, each part read as atoi does.
long week_field_year_week(std::string_view week) {
  // For example "122024" gives 2024 * 100 + 12 = 202412.
  return detail::atoi_of(detail::at(week, 2, 4)) * 100 + detail::atoi_of(detail::at(week, 0, 2));
}

// A date field read once: blank, or its numbers and whether they form a date.
struct DateField {
  bool blank;
  // Stays false for blank text, so callers test blank or valid before using ymd.
  bool valid;
  Ymd ymd;
  explicit DateField(std::string_view text) : blank(pmsi::is_blank(text)), valid(false) {
    if (!blank) {
      ymd = detail::date_of(text);
      valid = is_valid_date(ymd);
    }
  }
};

// '1' only for the stay's first record at index 0 whose valid entry date has the same week code as
// the record's week field; that case also sets stay_entry_flag. A blank entry date gives ' ' and
// every other case gives '2'.
char entry_marker(const RhaInput& in, const DateField& entry, StayContext& stay) {
  if (entry.blank) return ' ';
  if (in.first_of_stay && in.index_in_stay == 0 && entry.valid &&
      week_code(entry.ymd) == week_field_year_week(sub(in.grouped_record, v1::week))) {
    stay.stay_entry_flag = 1;
    return '1';
  }
  return '2';
}

// '0' for a blank exit date; '2' for exit mode 6 with destination 2, for any record that is not
// the last of its stay, or when the week's Monday is not a valid date.
char exit_marker(const RhaInput& in, const DateField& monday, StayContext& stay) {
  std::string_view g = in.grouped_record;
  std::string_view exit_text = sub(g, v1::exit_date);
  if (pmsi::is_blank(exit_text)) return '0';
  if (sub(g, v1::exit_mode) == "6" && sub(g, v1::exit_destination) == "2") return '2';
  if (!in.last_of_stay || !monday.valid) return '2';
  DateField exit_date(exit_text);
  // An exit at most 6 days after Monday gives '1' (Monday plus 6 does, Monday plus 7 does not). An
  // exit before Monday also gives '1'.
  if (exit_date.valid && day_number(exit_date.ymd) - day_number(monday.ymd) <= 6) {
    stay.stay_exit_flag = 1;
    return '1';
  }
  return '2';
}

// Days from the stay's entry to this week's Monday, or blanks when either
// entry date is missing or the stay's cannot be counted from.
char* put_days_from_entry(char* p, const DateField& entry, const DateField& monday,
                          const StayContext& stay) {
  if (entry.blank || !monday.valid) return put_bytes(p, {}, rha::days_from_entry.width);
  // The stay's stored entry date, parsed again on each call.
  DateField stay_entry(stay.entry_date);
  if (!stay_entry.valid) return put_bytes(p, {}, rha::days_from_entry.width);
  // An entry 10 days before Monday gives "010". A Monday before the entry clamps to "000", and
  // more than 999 days gives "999".
  return put_int(p, clamp(day_number(monday.ymd) - day_number(stay_entry.ymd), 0, kMaxDays), 3);
}

// Acts start at 204 in version 1 and at 220 in versions 2 and 3; the
// record's own format code decides, as it decides the version-1 shape.
std::size_t acts_offset(std::string_view record) {
  // An unknown format code falls back to the version-1 offset.
  const formats::rhs::FormatSpec* own = formats::rhs::find_own_format(sub(record, v1::format_code));
  return own && own->rhs_version > 1 ? v23::kActsOffset : v1::kActsOffset;
}

void write_difference(pmsi::TextWriter& dif, std::string_view grouped, std::string_view line) {
  // "%7.7s%6.6s%7.7s%7.7s\n"
  char buf[7 + 6 + 7 + 7 + 1];
  char* p = buf;
  p = detail::put_cstring(p, sub(grouped, v1::stay_number), 7);
  p = detail::put_cstring(p, sub(grouped, v1::week), 6);
  p = detail::put_cstring(p, detail::at(line, rha::read_cm.offset, 7), 7);
  p = detail::put_cstring(p, detail::at(line, rha::cm.offset, 7), 7);
  *p++ = '\n';
  dif.write({buf, static_cast<std::size_t>(p - buf)});
}

void compare_groupings(RhaWriter& w, std::string_view grouped, std::string_view line) {
  auto text_at = [&](const formats::Field& f) { return detail::sub(line, f); };
  std::string_view read_cm = text_at(rha::read_cm), cm = text_at(rha::cm);
  GroupingCounters& c = w.counters;
  // Equal GHJ texts count as identical whatever the CMs are. Only those whose computed CM is an
  // error go on to compare return codes.
  if (text_at(rha::read_ghj) == text_at(rha::ghj)) {
    ++c.identical_count;
    if (is_error_cm(cm)) {
      ++c.identical_cm90_count;
      if (text_at(rha::read_return_code) != text_at(rha::return_code)) ++c.return_code_diff_count;
    }
    return;
  }
  // These tests do not exclude one another. For example, 90 read with 99 computed counts in both
  // cm90_ghj_count and ghj_cm90_count.
  if (!is_error_cm(read_cm) && !is_error_cm(cm)) ++c.ghj_ghj_diff_count;
  if ((read_cm == "90" && cm == "90") || (read_cm == "99" && cm == "99")) ++c.cm90_cm90_diff_count;
  if ((read_cm == "90" && cm != "90") || (read_cm == "99" && cm != "99")) ++c.cm90_ghj_count;
  if ((read_cm != "90" && cm == "90") || (read_cm != "99" && cm == "99")) ++c.ghj_cm90_count;
  // A difference line is written only when a differences writer is set and the seven bytes from
  // the read CM's offset are not all blank.
  if (w.differences && !pmsi::is_blank(detail::at(line, rha::read_cm.offset, 7)))
    write_difference(*w.differences, grouped, line);
}

// geo_code through the stay's memo. A postal code cut short by the record's
// end is looked up each time.
std::array<char, 5> remembered_geo_code(StayContext::GeoMemo& memo, const pmsi::Tables* tables,
                                        std::string_view postal_code) {
  // A postal code of another length than the memo's buffer skips the memo entirely.
  if (postal_code.size() != memo.postal_code.size()) return geo_code(tables, postal_code);
  const bool geography_open = tables && tables->geography_open();
  // Recomputed when nothing is stored yet, when the tables pointer or their geography state has
  // changed, or when the code differs.
  if (!memo.known || memo.tables != tables || memo.geography_open != geography_open ||
      !std::equal(postal_code.begin(), postal_code.end(), memo.postal_code.begin())) {
    memo.code = geo_code(tables, postal_code);
    memo.tables = tables;
    memo.geography_open = geography_open;
    std::copy(postal_code.begin(), postal_code.end(), memo.postal_code.begin());
    memo.known = true;
  }
  return memo.code;
}

}  // namespace

std::array<char, 5> geo_code(const pmsi::Tables* tables, std::string_view postal_code) {
  // The postal code is blank-padded to five characters. The fallback keeps its first two
  // characters and replaces the last three with "999".
  std::array<char, 5> code{};
  put_bytes(code.data(), postal_code, 5);
  auto fallback = [&] {
    std::array<char, 5> f = code;
    std::memcpy(f.data() + 2, "999", 3);
    return f;
  };
  if (!tables || !tables->geography_open()) return fallback();
  std::string_view p{code.data(), code.size()};
  // These two codes are returned as they stand, without a lookup.
  if (p == "99999" || p == "99000") return code;

  long department;
  std::string_view head = p.substr(0, 2);
  // "2A123" reads as t = "301" (301), and "2B123" as 311.
  if (head == "2A" || head == "2B") {
    char t[3] = {'3', head[1] == 'A' ? '0' : '1', p[2]};
    department = detail::atoi_of({t, 3});
  } else {
    // "75012" reads 750, and since "75" is not below "30" it becomes 770, so departments from 30
    // on sit above the 300 to 319 taken by 2A and 2B.
    department = detail::atoi_of(p.substr(0, 3));
    // Character by character as unsigned bytes, as strncmp compares.
    if (std::memcmp(p.data(), "30", 2) >= 0) department += 20;
  }
  if (department < 0 || department >= formats::table_layout::kDepartmentCount - 1) return fallback();

  // The last two characters; a blank or non-digit pair reads as atoi reads it.
  long commune = detail::atoi_of(p.substr(3, 2));
  if (commune < 0 || commune > 255) return fallback();
  auto number = tables->geographic_number(static_cast<int>(department), static_cast<int>(commune));
  // Keeps the first digit, g / 23958, within 0 to 9.
  constexpr std::uint32_t kLimit = 10 * 23958;
  if (!number || *number >= kLimit) return fallback();

  static constexpr std::string_view kAlphabet1 = "0123456789";
  static constexpr std::string_view kAlphabet2 = "0123456789ABCDEFGHJ";
  static constexpr std::string_view kAlphabet3 = "0123456789C";
  static constexpr std::string_view kAlphabet45 = "0123456789A";
  std::uint32_t g = *number;
  // Mixed radix 10, 18, 11, 11, 11 (23958 = 18 * 1331, 1331 = 11 * 121). For example g = 24000
  // gives 1, 0, 0, 3, 9, that is "10039".
  return {kAlphabet1[g / 23958], kAlphabet2[(g % 23958) / 1331], kAlphabet3[(g % 1331) / 121],
          kAlphabet45[(g % 121) / 11], kAlphabet45[g % 11]};
}

std::size_t format_rha(const RhaWriter& writer, const RhaInput& in, StayContext& stay,
                       std::array<char, kMaxRhaLine>& out) {
  std::string_view g = in.grouped_record;
  char* p = out.data();
  // Each put writes its field's full width, except put_int, which grows when a value needs more
  // digits.
  p = put_bytes(p, sub(g, v1::finess), rha::finess.width);
  // RHA format M23 for the CCAM acts of an RHS of version 3, M22 for any other.
  const formats::rhs::FormatSpec* own = formats::rhs::find_own_format(sub(g, v1::format_code));
  // Only a version-3 record gets M23; an unknown format code gets M22.
  p = put_literal(p, own && own->rhs_version == 3 ? "M23" : "M22");
  p = put_literal(p, "240");
  p = put_bytes(p, in.read_grouping, rha::read_grouping.width);
  p = put_bytes(p, {writer.classif_version.data(), writer.classif_version.size()}, 2);
  p = put_int(p, in.cm, 2);
  p = put_int(p, in.ghj, 3);
  p = put_int(p, in.return_code, 2);
  p = put_int(p, in.stay_ordinal, 7);
  p = put_bytes(p, sub(g, v1::hosp_type), 1);
  p = put_int(p, in.age_years, 3);
  p = put_bytes(p, sub(g, v1::sex), 1);
  const std::array<char, 5> geo = remembered_geo_code(stay.geo, writer.tables, sub(g, v1::postal_code));
  p = put_literal(p, {geo.data(), geo.size()});
  p = put_bytes(p, sub(g, v1::entry_mode), 1);
  p = put_bytes(p, sub(g, v1::entry_origin), 1);
  p = put_bytes(p, sub(g, v1::exit_mode), 1);
  p = put_bytes(p, sub(g, v1::exit_destination), 1);
  DateField entry(sub(g, v1::entry_date));
  DateField monday(in.week_monday);
  p = put_days_from_entry(p, entry, monday, stay);
  p = put_bytes(p, sub(g, v1::presence_days), rha::presence_days.width);
  // Index 120, for example, prints as 99.
  p = put_int(p, in.index_in_stay + 1 < kMaxRhsNumber ? in.index_in_stay + 1 : kMaxRhsNumber, 2);
  *p++ = entry_marker(in, entry, stay);
  *p++ = exit_marker(in, monday, stay);
  // Characters 2 to 7 of the DDMMYYYY Monday, that is its MMYYYY.
  p = put_bytes(p, detail::at(in.week_monday, 2, 6), rha::month_year.width);
  p = put_int(p, clamp(in.delay_days, 0, kMaxDays), 3);
  // The diagnoses as one block starting at the first diagnosis, as wide as the RHA field.
  p = put_bytes(p, detail::at(g, v1::diag_1.offset, rha::diagnoses.width), rha::diagnoses.width);
  p = put_bytes(p, sub(g, v1::scores), rha::scores.width);
  p = put_bytes(p, detail::at(g, v1::flag_153.offset, 51), 51);

  std::size_t from = acts_offset(in.record);
  std::size_t used = static_cast<std::size_t>(p - out.data());
  if (from < in.record.size()) {
    std::size_t n = in.record.size() - from;
    // Keeps the last byte of the buffer free for the break that write_rha appends.
    if (n > out.size() - 1 - used) n = out.size() - 1 - used;
    std::memcpy(p, in.record.data() + from, n);
    used += n;
  }
  // The length excludes the break.
  return used;
}

void write_rha(RhaWriter& writer, const RhaInput& in, StayContext& stay) {
  // Counted even when no RHA writer is set. The comparison sees the line without its break.
  ++writer.counters.rha_written_count;
  std::array<char, kMaxRhaLine> line;
  std::size_t n = format_rha(writer, in, stay, line);  // leaves room for the break
  line[n] = '\n';
  if (writer.rha) writer.rha->write({line.data(), n + 1});
  compare_groupings(writer, in.grouped_record, {line.data(), n});
}

}  // namespace grouper
