/*
 * Tests table_sum, a four-byte sum built from two 16-bit words. r adds each byte and then rotates
 * left by one bit; s is a plain sum, rotated right once at the end. The one-shot call, TableSum
 * fed in arbitrary pieces through update() then result(), and table_sum_file must all match a
 * byte-at-a-time reference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>

#include "common/table_sum.h"
#include "test_support/bytes.h"
#include "test_support/temp_dir.h"

namespace pmsi {
namespace {

TEST(TableSum, KnownAnswers) {
  struct Case {
    std::string bytes;
    Sum4 sum;
  };
  // For 1, 2, 3, r goes 1 to 2, then 2+2=4 to 8, then 8+3=11 to 22, giving 0,22. s is 6, which
  // rotated right is 3, giving 0,3.
  const Case cases[] = {
      {"", {0, 0, 0, 0}},
      {"\x01\x02\x03", {0, 22, 0, 3}},
      // r = 255 rotated left = 0x01FE; s = 255 rotated right = 0x807F.
      {"\xFF", {0x01, 0xFE, 0x80, 0x7F}},
  };
  for (const auto& c : cases) EXPECT_EQ(table_sum(c.bytes), c.sum);
}

// The sum one byte at a time, as defined.
Sum4 by_definition(std::string_view bytes) {
  std::uint16_t r = 0, s = 0;
  for (char ch : bytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    r = static_cast<std::uint16_t>(r + c);
    // Rotates left by one within 16 bits, so the top bit wraps to bit 0.
    r = static_cast<std::uint16_t>((r << 1) | (r >> 15));
    s = static_cast<std::uint16_t>(s + c);
  }
  const auto t = static_cast<std::uint16_t>((s >> 1) | (s << 15));
  return {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r & 0xFF),
          static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t & 0xFF)};
}

// Bytes go by steps of several: every length around them, and a large buffer.
TEST(TableSum, SameAsTheDefinitionAtEveryLength) {
  std::mt19937 rng(5);
  std::string data(100000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  for (std::size_t n = 0; n <= 40; ++n)
    ASSERT_EQ(table_sum(std::string_view(data).substr(1, n)),
              by_definition(std::string_view(data).substr(1, n)))
        << n;
  EXPECT_EQ(table_sum(data), by_definition(data));
}

TEST(TableSum, StreamedInAnyPiecesAndFromAFileGivesTheSameSum) {
  std::mt19937 rng(7);
  std::string data(200000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  const Sum4 whole = table_sum(data);

  TableSum pieces;
  for (std::size_t i = 0; i < data.size();) {
    // Piece sizes from 0 to 4999, zero included, check that empty updates and any split give the
    // same sum.
    std::size_t n = std::min<std::size_t>(rng() % 5000, data.size() - i);
    pieces.update(std::string_view(data).substr(i, n));
    i += n;
  }
  EXPECT_EQ(pieces.result(), whole);

  test::TempDir dir;
  test::write_bytes(dir.file("t.bin"), data);
  auto from_file = table_sum_file(dir.file("t.bin"));
  ASSERT_TRUE(from_file.ok());
  EXPECT_EQ(from_file.value(), whole);
  // A missing file gives an error rather than a sum.
  EXPECT_FALSE(table_sum_file(dir.file("missing.bin")).ok());
}

}  // namespace
}  // namespace pmsi
