#pragma once
// The mask engine of the field controls: a field checked against a mask of
// character classes, or against a set of fixed-width items. Inline: the
// controls check a score of fields of every record through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grouper {

// Character classes of a byte and the classes each mask character admits.
namespace masks {

inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline constexpr bool one_of(char c, std::string_view set) {
  for (char s : set)
    if (s == c) return true;
  return false;
}

// Mask matching by character classes: each byte has its classes, each mask
// character the classes it admits.
enum CharClass : std::uint8_t { kDigit = 1, kBlank = 2, kLetter = 4, kAorB = 8, kPlus = 16, kAny = 32 };

inline constexpr std::array<std::uint8_t, 256> kClassOf = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::uint8_t k = kAny;
    if (is_digit(c)) k |= kDigit;
    if (c == ' ') k |= kBlank;
    if (is_letter(c)) k |= kLetter;
    if (upper(c) == 'A' || upper(c) == 'B') k |= kAorB;
    if (c == '+') k |= kPlus;
    t[static_cast<std::size_t>(b)] = k;
  }
  return t;
}();

inline constexpr std::array<std::uint8_t, 256> kMaskAdmits = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kAny);
  t['9'] = kDigit;
  t['Z'] = kDigit | kBlank;
  t['F'] = kDigit | kAorB;
  t['X'] = kLetter;
  t['A'] = kLetter | kDigit;
  t['Y'] = kLetter | kDigit | kBlank;
  t['+'] = kDigit | kBlank | kPlus;
  return t;
}();

inline bool mask_accepts(char mask, char c) {
  return (kClassOf[static_cast<unsigned char>(c)] & kMaskAdmits[static_cast<unsigned char>(mask)]) != 0;
}

}  // namespace masks

// check_mask results.
enum MaskResult : int { kMaskMatches = 0, kMaskBlank = 1, kMaskTooShort = 2, kMaskMismatch = 3 };
// Alignment: which part of the field is compared with the mask.
enum MaskAlignment : int {
  kWholeField = 0,      // positions 0 to n - 1
  kLeadingBlanks = 1,   // first non-blank to n - 1
  kTrailingBlanks = 2,  // 0 to last non-blank
  kBlanksAround = 3,    // first to last non-blank
};

// Mask characters: 9 digit, Z digit or blank, F digit/A/B (either case),
// X letter, A letter or digit, Y letter, digit or blank, + digit, blank or
// "+", any other character accepts anything. The field is read over the
// mask's length (a field shorter than the mask counts its missing characters
// as blanks).
inline int check_mask(std::string_view f, std::string_view mask, int alignment, std::size_t min_length) {
  const std::size_t n = mask.size();
  // Characters missing from a short field count as blanks.
  char padded[16];
  const char* p = f.data();
  if (f.size() < n) {
    if (n > sizeof padded)
      return check_mask(std::string(f) + std::string(n - f.size(), ' '), mask, alignment, min_length);
    for (std::size_t i = 0; i < n; ++i) padded[i] = i < f.size() ? f[i] : ' ';
    p = padded;
  }
  std::size_t first = 0;
  while (first < n && p[first] == ' ') ++first;
  if (first == n) return kMaskBlank;
  std::size_t last = n - 1;
  while (p[last] == ' ') --last;
  std::size_t from = 0, to = n - 1;
  if (alignment == kLeadingBlanks || alignment == kBlanksAround) from = first;
  if (alignment == kTrailingBlanks || alignment == kBlanksAround) to = last;
  if (to - from + 1 < min_length) return kMaskTooShort;
  for (std::size_t i = from; i <= to; ++i)
    if (!masks::mask_accepts(mask[i], p[i])) return kMaskMismatch;
  return kMaskMatches;
}

// The field's first `width` characters equal one of the width-character items
// of `set`, taken in order from its start (" 567", width 1: blank, 5, 6, 7).
inline bool in_set(std::string_view f, std::string_view set, std::size_t width) {
  if (width == 0) return false;
  for (std::size_t i = 0; i + width <= set.size(); i += width) {
    bool equal = true;
    for (std::size_t j = 0; j < width && equal; ++j) equal = (j < f.size() ? f[j] : ' ') == set[i + j];
    if (equal) return true;
  }
  return false;
}

}  // namespace grouper
