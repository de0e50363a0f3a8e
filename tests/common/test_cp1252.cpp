/*
 * Tests the conversions between UTF-8 and Windows-1252. utf8_to_cp1252 returns an empty optional
 * when the text has a character outside the code page or is malformed UTF-8, and cp1252_to_utf8
 * converts in the other direction. name_text turns any bytes into valid UTF-8, reading invalid
 * input as Windows-1252.
 */
#include <gtest/gtest.h>

#include "common/cp1252.h"

namespace pmsi {
namespace {

TEST(Cp1252, EncodesTheSystemsTexts) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  };
  const Case cases[] = {
      {"é", "\xE9"}, {"°", "\xB0"}, {"€", "\x80"}, {"œ", "\x9C"}, {"’", "\x92"},
      {"Période incorrecte", "P\xE9riode incorrecte"}, {"chaînage", "cha\xEEnage"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_cp1252(c.utf8), std::string(c.cp1252)) << c.utf8;
}

TEST(Cp1252, RefusesWhatItCannotEncode) {
  // The inputs are a check mark outside the code page, a lone lead byte, a byte never valid in
  // UTF-8, a three-byte sequence cut after two bytes, and a four-byte emoji.
  for (const char* bad : {"\u2713", "\xC3", "\xFF", "\xE2\x82", "\xF0\x9F\x98\x80"})
    EXPECT_FALSE(utf8_to_cp1252(bad).has_value()) << bad;
}

TEST(Cp1252, EveryDefinedByteRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    // These five bytes are undefined in Windows-1252, so they have no UTF-8 form to round-trip
    // through.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(byte)), byte) << b;
  }
}


// What the file system or a damaged file hands over: UTF-8 kept, any other
// bytes read as Windows-1252.
TEST(Cp1252, NamesBecomeValidText) {
  struct Case {
    const char* bytes;
    bool valid;
    const char* text;
  };
  // Once the bytes are not valid UTF-8, each byte is read alone as Windows-1252, even bytes that
  // begin a UTF-8 sequence: in "d\xE9mo" the d, m and o stay and 0xE9 becomes é.
  const Case cases[] = {
      {"démo", true, "démo"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"d\xE9mo", false, "démo"},
      {"\xC3", false, "Ã"},         // cut short
      {"\xC0\xAF", false, "À¯"},    // overlong "/"
      {"\xED\xA0\x80", false, "í\xC2\xA0€"},  // a surrogate
      {"\xF4\x90\x80\x80", false, "ô\xC2\x90€€"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(name_text(c.bytes), c.text) << c.bytes;
  }
}
}  // namespace
}  // namespace pmsi
