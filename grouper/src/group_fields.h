#pragma once
// Fast readings of the fields that every grouping reads many times. Each
// gives exactly what the general reading gives; the common all-digit case
// skips the general parser.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/fields.h"
#include "grouper/dates.h"

namespace grouper::detail {

// The n bytes at p are all digits. Eight or four bytes at once: each is
// 0x30...0x39 when its high nibble is 3 and adding 6 to it leaves the high
// nibble 3 (no carry crosses a byte since no byte exceeds 0x39 then).
inline bool digits_at(const char* p, std::size_t n) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThrees = 0x3030303030303030u, kSixes = 0x0606060606060606u;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if ((v & kHigh) != kThrees || ((v + kSixes) & kHigh) != kThrees) return false;
  }
  if (n >= 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if ((v & 0xF0F0F0F0u) != 0x30303030u || ((v + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) return false;
    n -= 4;
    p += 4;
  }
  for (; n > 0; --n, ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// The n bytes at p are all blanks.
inline bool blanks_at(const char* p, std::size_t n) {
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (v != 0x2020202020202020u) return false;
  }
  for (; n > 0; --n, ++p)
    if (*p != ' ') return false;
  return true;
}

inline bool all_digits(std::string_view f) { return !f.empty() && digits_at(f.data(), f.size()); }

inline int digits_value(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// parse_date of a DDMMYYYY text.
inline Ymd date_of(std::string_view f) {
  if (f.size() == 8 && all_digits(f)) return Ymd{digits_value(f.data() + 4, 4), digits_value(f.data() + 2, 2), digits_value(f.data(), 2)};
  return parse_date(f);
}

// Character classes for blank_tolerant's four-character reading: 1 blank,
// 2 digit, 0 anything else; and which of the 256 combinations of four
// classes (two bits each, the first character lowest) are blanks then
// digits: "    ", "   9", "  99", " 999", "9999".
inline constexpr std::array<std::uint8_t, 256> kCharClass = [] {
  std::array<std::uint8_t, 256> c{};
  c[' '] = 1;
  for (int d = '0'; d <= '9'; ++d) c[static_cast<std::size_t>(d)] = 2;
  return c;
}();
inline constexpr std::array<bool, 256> kBlanksThenDigits = [] {
  std::array<bool, 256> t{};
  for (int blanks = 0; blanks <= 4; ++blanks) {
    int code = 0;
    for (int i = 0; i < 4; ++i) code |= (i < blanks ? 1 : 2) << (2 * i);
    t[static_cast<std::size_t>(code)] = true;
  }
  return t;
}();

// pmsi::read_blank_tolerant of a field of at most 9 characters: a first
// character that is neither a digit nor a blank reads as 0; otherwise leading
// blanks are skipped and digits read up to the first other character.
inline long blank_tolerant(std::string_view f) {
  if (f.size() > 9) return pmsi::read_blank_tolerant(f);
  // The usual field, four characters of leading blanks then digits (the
  // twelve durations of every record, right-aligned: "   0", " 128"). A
  // blank's low nibble is 0 like a leading zero's, so the four low nibbles
  // give the value. Table driven: the blank count varies from field to field
  // and a loop over it mispredicts.
  if (f.size() == 4) {
    const auto cls = [&](std::size_t i) { return kCharClass[static_cast<unsigned char>(f[i])]; };
    if (kBlanksThenDigits[cls(0) | cls(1) << 2 | cls(2) << 4 | cls(3) << 6]) {
      const auto nibble = [&](std::size_t i) { return static_cast<long>(f[i] & 0x0F); };
      return nibble(0) * 1000 + nibble(1) * 100 + nibble(2) * 10 + nibble(3);
    }
  }
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i == 0 && !f.empty() && (f[0] < '0' || f[0] > '9')) return 0;
  long v = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + (f[i] - '0');
  return v;
}

// pmsi::read_atoi of a field of at most 9 characters.
inline long atoi_of(std::string_view f) {
  if (f.size() > 9) return pmsi::read_atoi(f);
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  // Signs and other white space: the general reading.
  if (i < f.size() && (f[i] < '0' || f[i] > '9')) return pmsi::read_atoi(f);
  long v = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + (f[i] - '0');
  return v;
}

}  // namespace grouper::detail
