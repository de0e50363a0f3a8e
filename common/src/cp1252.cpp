/*
 * Converts text between UTF-8 and Windows-1252 and picks readable text for a name. utf8_to_cp1252
 * decodes each UTF-8 sequence to a code point and maps it to a byte through encode. Any malformed
 * sequence, or any code point without a Windows-1252 byte, fails the whole conversion.
 * cp1252_to_utf8 maps each byte through kHigh and writes the code point with append_utf8.
 * name_text keeps bytes that pass valid_utf8 and otherwise reads them as Windows-1252.
 */
#include "common/cp1252.h"

#include <cstdint>

namespace pmsi {
namespace {

// Code points of bytes 0x80-0x9F in Windows-1252; 0 marks the five bytes
// that Windows-1252 leaves undefined.
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0-0xFF are the same number in both encodings. Any other code point is searched in
// kHigh, and a match at index i gives byte 0x80 + i.
int encode(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Writes at most three bytes, enough for every value cp1252_to_utf8 passes, since those come from
// a byte or from kHigh. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::string> utf8_to_cp1252(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    auto c = static_cast<unsigned char>(in[i]);
    std::uint32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      return std::nullopt;
    }
    // A sequence cut short at the end of the input rejects everything, with no partial result.
    if (i + len > in.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    int b = encode(cp);
    // Nothing is substituted: one unmappable character makes the whole result nullopt.
    if (b < 0) return std::nullopt;
    out += static_cast<char>(b);
    i += len;
  }
  return out;
}

std::string cp1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    std::uint32_t cp = c;
    // Bytes left undefined (0 in kHigh) keep their own number as the code point, so every input
    // byte converts and this function cannot fail.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0) cp = kHigh[c - 0x80];
    append_utf8(out, cp);
  }
  return out;
}

// Stricter than the decoder in utf8_to_cp1252. min rejects overlong forms (C0 80 decodes to 0,
// which is below 0x80), and UTF-16 surrogates and values above 0x10FFFF are refused too.
bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t len;
    std::uint32_t cp, min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    // Written as a remaining count rather than i + len; i < size here, so the subtraction cannot
    // wrap.
    if (bytes.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string name_text(std::string_view name) {
  // Pure ASCII is valid UTF-8, so such names come back unchanged.
  return valid_utf8(name) ? std::string(name) : cp1252_to_utf8(name);
}

}  // namespace pmsi
