#pragma once
// The date helpers shared by the whole grouper: DDMMYYYY texts, days, weeks
// and Mondays.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace grouper {

// (leading blanks, then digits).

struct Ymd {
  int year = 0, month = 0, day = 0;
};
Ymd parse_date(std::string_view ddmmyyyy);

// The calendar arithmetic behind is_valid_date and day_number, inline since
// every record's dates go through them several times (controls, Monday, RHA
// fields).
namespace date_detail {
constexpr bool is_leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr long floor_div(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); month is brought into 1-12 first so that any field
// values give a number.
constexpr long days_from_civil_any(long y, long m, long d) {
  if (m < 1 || m > 12) {  // the floor divisions are only needed off the usual range
    y += floor_div(m - 1, 12);
    m = m - 12 * floor_div(m - 1, 12);
  }
  y -= m <= 2;
  const long era = y >= 0 ? y / 400 : floor_div(y, 400);
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// For the years files hold, 1 January comes from a table and the rest is a
// sum. The result is days_from_civil_any's for every day, month and year.
inline constexpr long kTableFirstYear = 1900, kTableYears = 256;
inline constexpr std::array<long, kTableYears> kJanuaryFirst = [] {
  std::array<long, kTableYears> t{};
  for (long i = 0; i < kTableYears; ++i)
    t[static_cast<std::size_t>(i)] = days_from_civil_any(kTableFirstYear + i, 1, 1);
  return t;
}();
inline constexpr std::array<long, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                          181, 212, 243, 273, 304, 334};
inline constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

inline long days_from_civil(long y, long m, long d) {
  if (y < kTableFirstYear || y >= kTableFirstYear + kTableYears || m < 1 || m > 12)
    return days_from_civil_any(y, m, d);
  return kJanuaryFirst[static_cast<std::size_t>(y - kTableFirstYear)] +
         kDaysBeforeMonth[static_cast<std::size_t>(m - 1)] + (m > 2 && is_leap(y) ? 1 : 0) + d - 1;
}
}  // namespace date_detail

// Month 1-12 and day within the month (Gregorian leap years).
bool is_valid_date(std::string_view ddmmyyyy);
inline bool is_valid_date(const Ymd& d) {
  if (d.month < 1 || d.month > 12 || d.day < 1) return false;
  const int length = d.month == 2 && date_detail::is_leap(d.year)
                         ? 29
                         : date_detail::kMonthLength[static_cast<std::size_t>(d.month - 1)];
  return d.day <= length;
}

// Serial day count (differences only are meaningful). Defined for any
// numbers, valid or not (no overflow for 4-digit fields).
inline long day_number(const Ymd& d) { return date_detail::days_from_civil(d.year, d.month, d.day); }
long day_number(std::string_view ddmmyyyy);

// 0 Sunday ... 6 Saturday.
int day_of_week(const Ymd& d);

// year * 100 + ISO week of a date. A date before week 1 gets week 53 of the
// previous year (53 even when that year had 52 weeks).
long week_code(std::string_view ddmmyyyy);
long week_code(const Ymd& d);

// The Monday of week WW of year YYYY, from a WWYYYY text, as "%02d%02d%04d"
// (8 characters for years 1 to 9999; longer only for out-of-range fields).
std::string week_monday(std::string_view wwyyyy);

// Week code of a record's `week` field compared by the driver and the
// sequence checks: year (4 characters) then week (2 characters, a blank
// first digit read as "0"), read as a number the way atoi does.
long week_field_code(std::string_view wwyyyy);

// Week number of a `week` field: its 2 characters, a blank first one read
// as "0", read as atoi does.
int week_field_number(std::string_view wwyyyy);

}  // namespace grouper
