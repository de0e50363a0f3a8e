#include "crclavix/crc16.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/paths.h"

namespace crclavix {
namespace {

// Slicing by 16: table k gives the CRC of a byte followed by k zero bytes, so
// up to 16 bytes are folded per step, each through its own table. The CRC is
// a chain from one step to the next: the etape programs key every ANO-HOSP
// record and a whole chaining file, and folding 16 bytes per link of the chain
// costs about a third fewer instructions and time than 4 bytes did. The
// tables take 8 KiB and stay in the first-level cache.
constexpr std::size_t kSlices = 16;
using Tables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    auto c = static_cast<std::uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b)
      c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    t[0][i] = c;
  }
  for (unsigned k = 1; k < kSlices; ++k)
    for (unsigned i = 0; i < 256; ++i)
      t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
  return t;
}

constexpr Tables kTables = make_tables();

// The bytes after the first two of an N-byte step, each through the table of
// the bytes that follow it.
template <std::size_t... K>
unsigned fold_rest(const unsigned char* p, std::index_sequence<K...>) {
  constexpr std::size_t n = sizeof...(K) + 2;
  return (0u ^ ... ^ kTables[n - 3 - K][p[K + 2]]);
}

// The CRC c followed by the N bytes at p (N >= 2): the 16-bit CRC meets the
// first two of them.
template <std::size_t N>
std::uint16_t fold(std::uint16_t c, const unsigned char* p) {
  return static_cast<std::uint16_t>(kTables[N - 1][(c >> 8) ^ p[0]] ^ kTables[N - 2][(c & 0xFF) ^ p[1]] ^
                                    fold_rest(p, std::make_index_sequence<N - 2>{}));
}

}  // namespace

void Crc16::update(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint16_t c = crc_;
  for (; n >= 16; p += 16, n -= 16) c = fold<16>(c, p);
  if (n >= 8) c = fold<8>(c, p), p += 8, n -= 8;
  if (n >= 4) c = fold<4>(c, p), p += 4, n -= 4;
  for (; n > 0; ++p, --n) c = static_cast<std::uint16_t>((c << 8) ^ kTables[0][(c >> 8) ^ *p]);
  crc_ = c;
}

std::uint16_t crc16(std::string_view bytes) {
  Crc16 c;
  c.update(bytes);
  return c.value();
}

Key key_text(std::uint16_t value) {
  // A byte's two digits at a time: a key is written for every record.
  static constexpr std::array<char, 512> kPairs = [] {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (std::size_t i = 0; i < 256; ++i) t[2 * i] = kHex[i >> 4], t[2 * i + 1] = kHex[i & 0xF];
    return t;
  }();
  const std::size_t high = 2u * (value >> 8), low = 2u * (value & 0xFF);
  return {kPairs[high], kPairs[high + 1], kPairs[low], kPairs[low + 1]};
}

pmsi::Result<std::uint16_t> file_crc16(std::string_view path) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return pmsi::Error{f.error()};
  Crc16 c;
  std::vector<char> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f->get())) > 0) c.update(buf.data(), n);
  if (std::ferror(f->get())) return pmsi::Error{"read error on '" + std::string(path) + "'"};
  return c.value();
}

}  // namespace crclavix
