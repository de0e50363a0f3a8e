// Date helpers on DDMMYYYY texts and WWYYYY week fields.
#include <algorithm>
#include <array>
#include <cstdio>

#include "common/fields.h"
#include "grouper/dates.h"
#include "group_fields.h"

namespace grouper {

namespace {

using date_detail::days_from_civil;
using date_detail::floor_div;

// Inverse of day numbering: turns a count of days from 1970-01-01 back into a date. The offset
// moves day 0 to 1 March of year 0, so each year starts in March and its leap day falls last.
Ymd civil_from_days(long z) {
  z += 719468;
  // Eras are 400-year cycles of 146097 days; floor_div keeps days before the epoch in the earlier
  // era, so doe stays in 0..146096.
  const long era = floor_div(z, 146097);
  const long doe = z - era * 146097;
  // The three subtracted terms take out the leap days, giving the year of the era in 0..399.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0. For example, doy 306 gives mp 10 and m 1, which is
  // January.
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp + (mp < 10 ? 3 : -9);
  // January and February end a March-based year, so they belong to the next civil year.
  return Ymd{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr int weekday_of_day_number(long dn) {  // 1970-01-01 was a Thursday (4)
  // dn % 7 is negative before 1970; adding 7 keeps the sum positive. Sunday is 0, and dn -1 gives
  // 3, a Wednesday.
  return static_cast<int>(((dn % 7) + 7 + 4) % 7);
}

// Monday of ISO week 1 of a year: 1 January shifted by 0 (Monday), -1
// (Tuesday), -2, -3 (Thursday), +3 (Friday), +2, +1 (Sunday).
constexpr long week1_monday_any(long year) {
  // Week 1 holds the year's first Thursday. A Friday 1 January, for example, moves 3 days on to
  // the following Monday.
  constexpr int kShift[7] = {+1, 0, -1, -2, -3, +3, +2};  // by weekday, Sunday first
  const long jan1 = date_detail::days_from_civil_any(year, 1, 1);
  return jan1 + kShift[weekday_of_day_number(jan1)];
}

// For the years of the day table, week 1's Monday from a table too: every
// record's entry and exit dates take a week code.
constexpr std::array<long, date_detail::kTableYears> kWeek1Monday = [] {
  std::array<long, date_detail::kTableYears> t{};
  for (long i = 0; i < date_detail::kTableYears; ++i)
    t[static_cast<std::size_t>(i)] = week1_monday_any(date_detail::kTableFirstYear + i);
  return t;
}();

// Years outside the table are computed on each call.
long week1_monday(long year) {
  const long i = year - date_detail::kTableFirstYear;
  if (i >= 0 && i < date_detail::kTableYears) return kWeek1Monday[static_cast<std::size_t>(i)];
  return week1_monday_any(year);
}

}  // namespace

Ymd parse_date(std::string_view ddmmyyyy) {
  // Eight digits, the usual case, read directly; atoi semantics otherwise.
  if (ddmmyyyy.size() == 8 && detail::digits_at(ddmmyyyy.data(), 8)) {
    const auto num = [&](std::size_t at, std::size_t n) {
      int v = 0;
      for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (ddmmyyyy[i] - '0');
      return v;
    };
    // DD, MM and YYYY sit at offsets 0, 2 and 4, so "25121999" gives {1999, 12, 25}.
    return Ymd{num(4, 4), num(2, 2), num(0, 2)};
  }
  return Ymd{static_cast<int>(pmsi::read_atoi(pmsi::field(ddmmyyyy, 4, 4))),
             static_cast<int>(pmsi::read_atoi(pmsi::field(ddmmyyyy, 2, 2))),
             static_cast<int>(pmsi::read_atoi(pmsi::field(ddmmyyyy, 0, 2)))};
}

bool is_valid_date(std::string_view ddmmyyyy) { return is_valid_date(parse_date(ddmmyyyy)); }

long day_number(std::string_view ddmmyyyy) { return day_number(parse_date(ddmmyyyy)); }

int day_of_week(const Ymd& d) { return weekday_of_day_number(day_number(d)); }

// Returns YYYY*100 + week, for example 199912.
long week_code(const Ymd& d) {
  const long dn = day_number(d);
  const long monday1 = week1_monday(d.year);
  // Days before week 1's Monday are coded as week 53 of the previous year.
  if (dn < monday1) return (static_cast<long>(d.year) - 1) * 100 + 53;
  const long week = (dn - monday1) / 7 + 1;
  // A week 53 becomes week 1 of the next year when the next 1 January falls Monday to Thursday
  // (weekday 1 to 4).
  if (week == 53) {
    const int next_jan1 = weekday_of_day_number(days_from_civil(d.year + 1L, 1, 1));
    if (next_jan1 >= 1 && next_jan1 <= 4) return (static_cast<long>(d.year) + 1) * 100 + 1;
  }
  return static_cast<long>(d.year) * 100 + week;
}

long week_code(std::string_view ddmmyyyy) { return week_code(parse_date(ddmmyyyy)); }

std::string week_monday(std::string_view wwyyyy) {
  const long week = pmsi::read_atoi(pmsi::field(wwyyyy, 0, 2));
  const long year = pmsi::read_atoi(pmsi::field(wwyyyy, 2, 4));
  // A week of 0 lands on the Monday before week 1.
  const Ymd m = civil_from_days(week1_monday(year) + 7 * (week - 1));
  // Only values that fit two, two and four digits take the hand-built path; snprintf writes any
  // others at full width.
  if (m.day >= 0 && m.day <= 99 && m.month >= 0 && m.month <= 99 && m.year >= 0 && m.year <= 9999) {
    // "%02d%02d%04d" without the cost of snprintf.
    std::string text(8, '0');
    text[0] = static_cast<char>('0' + m.day / 10);
    text[1] = static_cast<char>('0' + m.day % 10);
    text[2] = static_cast<char>('0' + m.month / 10);
    text[3] = static_cast<char>('0' + m.month % 10);
    // The year is written right to left, one digit per position from 7 down to 4.
    for (int i = 7, y = m.year; i >= 4; --i, y /= 10) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
    return text;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d%02d%04d", m.day, m.month, m.year);
  return buf;
}

long week_field_code(std::string_view wwyyyy) {
  // Six digits, the usual case: YYYYWW read directly (once per record).
  if (wwyyyy.size() >= 6 && detail::digits_at(wwyyyy.data(), 6)) {
    long v = 0;
    // WWYYYY is read as YYYYWW, so "121999" gives 199912.
    for (std::size_t i : {2, 3, 4, 5, 0, 1}) v = v * 10 + (wwyyyy[i] - '0');
    return v;
  }
  char code[6] = {' ', ' ', ' ', ' ', ' ', ' '};
  const std::string_view year = pmsi::field(wwyyyy, 2, 4);
  const std::string_view week = pmsi::field(wwyyyy, 0, 2);
  const std::size_t y = std::min<std::size_t>(year.size(), 4);
  const std::size_t w = std::min<std::size_t>(week.size(), 2);
  year.copy(code, y);
  week.copy(code + y, w);
  // A blank first week character becomes '0', so " 5" reads as "05" after the year.
  if (w > 0 && code[y] == ' ') code[y] = '0';
  return detail::atoi_of(std::string_view(code, y + w));
}

int week_field_number(std::string_view wwyyyy) {
  char week[2] = {' ', ' '};
  const std::string_view f = pmsi::field(wwyyyy, 0, 2);
  for (std::size_t i = 0; i < f.size(); ++i) week[i] = f[i];
  // A blank tens digit is read as 0.
  if (week[0] == ' ') week[0] = '0';
  return static_cast<int>(pmsi::read_atoi(std::string_view(week, f.size())));
}

}  // namespace grouper
