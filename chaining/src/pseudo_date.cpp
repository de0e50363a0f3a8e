#include "chaining/pseudo_date.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/fields.h"
#include "common/format.h"

namespace chaining {
namespace {

constexpr int kDaysBefore[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

constexpr bool is_leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Leap years from year 1 up to y (y >= 0).
constexpr long leaps_through(long y) { return y / 4 - y / 100 + y / 400; }

// The days of the years from 1980 to the year before y (none up to 1980).
constexpr long days_of_years_before(long y) {
  return y > 1980 ? 365 * (y - 1980) + leaps_through(y - 1) - leaps_through(1979) : 0;
}

// The same and the leap flag, looked up for the years of 1900 to 2155: a
// chaining line counts two dates (the first Monday and the pseudo date), and
// the divisions of the formulas cost more than the rest of its day count.
struct Year {
  std::int32_t days_before;
  bool leap;
};
constexpr long kFirstTabledYear = 1900;
using YearTable = std::array<Year, 256>;

constexpr YearTable make_year_table() {
  YearTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const long y = kFirstTabledYear + static_cast<long>(i);
    t[i] = {static_cast<std::int32_t>(days_of_years_before(y)), is_leap(y)};
  }
  return t;
}

constexpr YearTable kYears = make_year_table();

std::int16_t day_number(long d, long m, long y) {
  const auto at = static_cast<unsigned long>(y - kFirstTabledYear);
  const bool tabled = at < kYears.size();
  long n = tabled ? kYears[at].days_before : days_of_years_before(y);
  const bool leap = tabled ? kYears[at].leap : is_leap(y);
  // A month outside 1..12 (a damaged date) adds no days rather than reading
  // outside the table.
  if (m >= 1 && m <= 12) n += kDaysBefore[leap ? 1 : 0][m - 1];
  n += d;
  return static_cast<std::int16_t>(n);
}

// The value of n digits at p, or -1 when one of them is not a digit.
long digits(const char* p, int n) {
  long v = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned c = static_cast<unsigned char>(p[i]) - '0';
    if (c > 9) return -1;
    v = v * 10 + static_cast<long>(c);
  }
  return v;
}

// DD, MM and YYYY of the 8 characters at p; false when one of them is not a
// digit. Read as one word where it is little-endian (the first character
// its lowest byte): a date is read for every stay.
bool eight_digits(const char* p, long& d, long& m, long& y) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // Each byte less '0': a byte below '0' gets its high bit set, and so
    // does a byte above '9' once 0x76 is added (no carry while no high bit
    // is set).
    const std::uint64_t v = w - 0x3030303030303030u;
    if ((v | (v + 0x7676767676767676u)) & 0x8080808080808080u) return false;
    // Ten times the first digit of each pair plus the second, one per 16 bits.
    const std::uint64_t pairs = (v & 0x000F000F000F000Fu) * 10 + ((v >> 8) & 0x000F000F000F000Fu);
    d = static_cast<long>(pairs & 0xFFFF);
    m = static_cast<long>((pairs >> 16) & 0xFFFF);
    y = static_cast<long>((pairs >> 32) & 0xFFFF) * 100 + static_cast<long>(pairs >> 48);
    return true;
  }
  d = digits(p, 2), m = digits(p + 2, 2), y = digits(p + 4, 4);
  return d >= 0 && m >= 0 && y >= 0;
}

// The sum of the 8 characters at p as signed bytes: a byte's signed value is
// its value with the high bit flipped, less 128, and the 8 flipped bytes are
// added in two steps of a word (pairs, then the four pair sums gathered in
// the top 16 bits by one product).
int signed_sum_of_8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  w ^= 0x8080808080808080u;
  const std::uint64_t pairs = (w & 0x00FF00FF00FF00FFu) + ((w >> 8) & 0x00FF00FF00FF00FFu);
  return static_cast<int>((pairs * 0x0001000100010001u) >> 48) - 8 * 128;
}

}  // namespace

int anonymous_sum(std::string_view anonymous_number) {
  const char* p = anonymous_number.data();
  // A whole anonymous number, the usual case, is summed without a loop: the
  // sum is made for every stay, and a byte loop cost a fifth of the day
  // count.
  if (anonymous_number.size() == 17)
    return signed_sum_of_8(p) + signed_sum_of_8(p + 8) + static_cast<signed char>(p[16]);
  int s = 0;
  for (char c : anonymous_number) s += static_cast<signed char>(c);
  return s;
}

std::string pseudo_date(int sum, int stay_year) {
  int day = positive_remainder(sum, 27) + 1;
  int month = positive_remainder(sum, 11) + 1;
  int year = stay_year - positive_remainder(sum, 24) - 1;
  return pmsi::format("%02d%02d%4d", day, month, year);
}

std::int16_t day_number_1980(std::string_view ddmmyyyy) {
  // A date of 8 digits, the usual case, reads the same as through atoi; the
  // day count is made for every stay.
  long d, m, y;
  if (ddmmyyyy.size() >= 8 && eight_digits(ddmmyyyy.data(), d, m, y)) return day_number(d, m, y);
  d = pmsi::read_atoi(pmsi::field(ddmmyyyy, 0, 2));
  m = pmsi::read_atoi(pmsi::field(ddmmyyyy, 2, 2));
  y = pmsi::read_atoi(pmsi::field(ddmmyyyy, 4, 4));
  return day_number(d, m, y);
}

namespace {

// The days from the pseudo date to a first Monday that is not blank.
int days_from_pseudo_date(std::string_view first_monday, int stay_year,
                          std::string_view anonymous_number) {
  int sum = anonymous_sum(anonymous_number);
  int pseudo_year = stay_year - positive_remainder(sum, 24) - 1;
  // The pseudo date is counted as its "%02d%02d%4d" text reads back; its day
  // and month always take 2 digits, and its year reads back unchanged while
  // "%4d" gives 4 characters.
  std::int16_t pseudo =
      pseudo_year >= -999 && pseudo_year <= 9999
          ? day_number(positive_remainder(sum, 27) + 1, positive_remainder(sum, 11) + 1, pseudo_year)
          : day_number_1980(pseudo_date(sum, stay_year));
  return day_number_1980(first_monday) - pseudo;
}

bool is_blank_date(std::string_view first_monday) {
  return first_monday.size() == 8 && pmsi::is_blank(first_monday);
}

// "00" to "99" one after the other: a count of 0 to 9999 is written two
// digits at a time, with one division in place of four.
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}

constexpr std::array<char, 200> kDigitPairs = make_digit_pairs();

void put_four_digits(char* out, int n) {
  std::memcpy(out, &kDigitPairs[2 * static_cast<std::size_t>(n / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * static_cast<std::size_t>(n % 100)], 2);
}

}  // namespace

std::string day_count(std::string_view first_monday, int stay_year, std::string_view anonymous_number) {
  if (is_blank_date(first_monday)) return "XXXX";
  int days = days_from_pseudo_date(first_monday, stay_year, anonymous_number);
  if (days >= 0 && days <= 9999) {
    std::string out(4, '0');
    put_four_digits(out.data(), days);
    return out;
  }
  return pmsi::format("%04d", days);
}

void put_day_count(char* out, std::string_view first_monday, int stay_year,
                   std::string_view anonymous_number) {
  if (is_blank_date(first_monday)) {
    std::memcpy(out, "XXXX", 4);
    return;
  }
  int days = days_from_pseudo_date(first_monday, stay_year, anonymous_number);
  if (days >= 0 && days <= 9999) {
    put_four_digits(out, days);
    return;
  }
  // "%04d" of a count out of range takes at least 4 characters: the line
  // keeps the first 4.
  std::memcpy(out, pmsi::format("%04d", days).data(), 4);
}

}  // namespace chaining
