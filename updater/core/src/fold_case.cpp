/*
 * Lower-cases UTF-8 text so that file names can be compared without regard to case. fold_case
 * decodes each complete sequence to a code point, maps it with fold and writes it back with
 * encode. A byte that does not start a complete sequence is copied as it stands. For example "É",
 * bytes C3 89, gives code point 0xC9, which folds to 0xE9 and is written back as C3 A9.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/archive.h"

namespace pmsi::updater::detail {
namespace {

// Simple lower-case mapping of the Latin letters (Basic Latin, Latin-1,
// Latin Extended-A): what French and its neighbours put in file names.
std::uint32_t fold(std::uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  // Latin-1 capitals À to Þ lie 0x20 below their small letters; 0xD7 (the multiplication sign) has
  // no small form.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  // In these ranges a capital and its small letter are adjacent, as in Ā 0x100 to ā 0x101. The
  // parity flips at 0x139 (Ĺ to ĺ 0x13A), and Ÿ 0x178 maps back into Latin-1 as ÿ 0xFF.
  if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
  if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
  if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1) return cp + 1;
  return cp;
}

void encode(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string fold_case(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A
    // continuation byte or 0xF8 and above gives 0.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Only the first byte is copied; decoding resumes at the next byte.
    if (!valid) {  // not UTF-8: the byte stands for itself
      out += s[i];
      ++i;
      continue;
    }
    encode(fold(cp), out);
    i += len;
  }
  return out;
}

}  // namespace pmsi::updater::detail
