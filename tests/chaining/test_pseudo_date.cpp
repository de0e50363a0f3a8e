// The anonymised day count: pseudo date from the anonymous number, and the
// day number counted from 1980.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chaining/pseudo_date.h"
#include "common/format.h"

namespace {

using namespace chaining;

TEST(ChainingPseudoDate, SumOfThousandGivesSecondOfNovemberSeventeenYearsBefore) {
  const std::string anonymous = "999999999999999HI";  // 15 x 57 + 72 + 73
  ASSERT_EQ(anonymous_sum(anonymous), 1000);
  EXPECT_EQ(pseudo_date(1000, 2010), "02111993");
  // 2 November 1993 to 4 January 2010.
  EXPECT_EQ(day_count("04012010", 2010, anonymous), "5907");
}

TEST(ChainingPseudoDate, CharactersAbove127StillGiveARealDate) {
  const std::string anonymous(17, '\xE9');  // -23 each as a signed byte
  ASSERT_EQ(anonymous_sum(anonymous), -391);
  // -391 mod 27, 11, 24 brought positive: 14, 5, 17.
  EXPECT_EQ(pseudo_date(-391, 2010), "15061992");
  struct Case {
    int s, d, r;
  } cases[] = {{-391, 27, 14}, {-1, 11, 10}, {-24, 24, 0}, {25, 24, 1}, {0, 27, 0}};
  for (const auto& c : cases) EXPECT_EQ(positive_remainder(c.s, c.d), c.r) << c.s << " mod " << c.d;
}

TEST(ChainingPseudoDate, DayNumberFrom1980) {
  struct Case {
    const char* date;
    int number;
  } cases[] = {
      {"01011980", 1},
      {"31121980", 366},    // 1980 is a leap year
      {"01011981", 367},
      {"01031984", 1522},   // 4 years (1461) + 60 + 1
      {"01032000", 7366},   // 20 years (7305) + 60 (2000 is leap) + 1
      {"01031900", 60},     // up to 1980 no year counts; 1900 is not leap
      {"15061975", 166},
      {"        ", 0},
      {"01012070", -32662}, // 32874 held in 16 bits
      {"01132010", 10959},  // month 13 of a damaged date adds no days
      // A character other than a digit ends its number there (the bytes
      // just below '0' and above '9' too).
      {"0101198a", 1},      // year 198
      {"/1011980", 0},      // day 0 of January 1980
      {"01:11980", 1},      // month 0
      {"1505 980", 136},    // year 980 (a leading blank is skipped), leap
      {"0101\xB0""980", 1},  // year 0
  };
  for (const auto& c : cases) EXPECT_EQ(day_number_1980(c.date), c.number) << c.date;
}

// Day numbers counted by their definition, a year and a month after the
// other, for every year from before to after the looked-up ones and every
// month (a damaged one included), as 16 bits hold them.
TEST(ChainingPseudoDate, DayNumberOfEveryYearAsDefined) {
  const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long years = 0;  // days of the years from 1980 to the one before y
  for (int y = 1800; y <= 2400; ++y) {
    long months = 0;
    for (int m = 0; m <= 13; ++m) {
      const long want = years + (m >= 1 && m <= 12 ? months : 0) + 7;
      const std::string date = pmsi::format("07%02d%04d", m, y);
      ASSERT_EQ(day_number_1980(date), static_cast<std::int16_t>(want)) << date;
      if (m >= 1 && m <= 12) months += month_days[m - 1] + (m == 2 && leap(y) ? 1 : 0);
    }
    if (y >= 1980) years += leap(y) ? 366 : 365;
  }
}

// The sum takes every character as a signed byte, at every length (17, the
// whole number, goes a word at a time) and wherever the high bytes stand.
TEST(ChainingPseudoDate, AnonymousSumOfSignedBytes) {
  for (std::size_t n : {0, 1, 8, 16, 17, 18})
    for (char c : {'\0', 'A', '\x7f', '\x80', '\xE9', '\xff'})
      for (std::size_t at = 0; at < n; ++at) {
        std::string a(n, '9');
        a[at] = c;
        if (n > 3) a[n - 1 - at % 3] = static_cast<char>(c ^ 0x55);
        int want = 0;
        for (char x : a) want += static_cast<signed char>(x);
        ASSERT_EQ(anonymous_sum(a), want) << n << " " << at << " " << static_cast<int>(c);
      }
}

TEST(ChainingPseudoDate, BlankFirstMondayGivesXXXX) {
  EXPECT_EQ(day_count("        ", 0, "AAAAAAAAAAAAAAAAA"), "XXXX");
  char out[4];
  put_day_count(out, "        ", 0, "AAAAAAAAAAAAAAAAA");
  EXPECT_EQ(std::string(out, 4), "XXXX");
  // 17 x 65 = 1105: day 26, month 6, two years before: 26 June 2008.
  EXPECT_EQ(day_count("04012010", 2010, "AAAAAAAAAAAAAAAAA"), "0557");
}

}  // namespace

namespace {

// The day count equals the difference of the day numbers of the two texts,
// whatever the year of the stay (far years included).
TEST(ChainingPseudoDate, DayCountMatchesTheTexts) {
  for (int year : {-2000, -1000, -990, 0, 5, 1979, 1980, 1995, 2010, 2069, 2100, 9999})
    for (const char* anonymous : {"999999999999999HI", "AAAAAAAAAAAAAAAAA", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"}) {
      std::string monday = pmsi::format("0401%04d", year < 0 ? 0 : year % 10000);
      int s = chaining::anonymous_sum(anonymous);
      int want = chaining::day_number_1980(monday) - chaining::day_number_1980(chaining::pseudo_date(s, year));
      std::string text = pmsi::format("%04d", want);
      EXPECT_EQ(chaining::day_count(monday, year, anonymous), text) << year << " " << anonymous;
      // As the chaining line prints it.
      char out[4];
      chaining::put_day_count(out, monday, year, anonymous);
      EXPECT_EQ(std::string(out, 4), pmsi::format("%4.4s", text.c_str())) << year << " " << anonymous;
    }
}

}  // namespace
