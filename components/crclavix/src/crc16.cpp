#include "crclavix/crc16.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "common/paths.h"

namespace crclavix {
namespace {

// Slicing by 16, for runs shorter than 16 bytes and processors without
// carry-less multiplication (below): table k gives the CRC of a byte followed
// by k zero bytes, so up to 16 bytes are folded per step, each through its
// own table, for a third fewer instructions than 4 bytes per step. The tables
// take 8 KiB and stay in the first-level cache.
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

// The CRC c followed by the n bytes at p, through the tables.
std::uint16_t table_update(std::uint16_t c, const unsigned char* p, std::size_t n) {
  for (; n >= 16; p += 16, n -= 16) c = fold<16>(c, p);
  if (n >= 8) c = fold<8>(c, p), p += 8, n -= 8;
  if (n >= 4) c = fold<4>(c, p), p += 4, n -= 4;
  for (; n > 0; ++p, --n) c = static_cast<std::uint16_t>((c << 8) ^ kTables[0][(c >> 8) ^ *p]);
  return c;
}

#if defined(__x86_64__) || defined(__i386__)
#define CRCLAVIX_CARRYLESS 1

// From 16 bytes on, by carry-less multiplication. 16 bytes make a polynomial
// of degree below 128 (the first byte's high bit the highest power), and
// moving what was read so far 128 bits further on is a multiplication by
// x^128, which may be taken modulo the CRC polynomial: one carry-less
// multiplication per 64 bits, with no chain from one byte to the next. Long
// runs go as four runs of 16-byte blocks, 64 bytes apart, side by side (each
// moved by x^512), gathered into one at the end. The etape programs key every
// ANO-HOSP record and a whole chaining file: a 41-byte record takes half the
// instructions of the tables, a whole chaining file a fifth of the time.

// The CRC polynomial x^16 + x^12 + x^5 + 1.
constexpr long long kPolynomial = 0x11021;

// x^k modulo the polynomial.
constexpr long long x_power_mod(unsigned k) {
  long long r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= kPolynomial;
  }
  return r;
}

// x^k divided by the polynomial, without the remainder (k of 16 to 79).
constexpr long long x_power_quotient(unsigned k) {
  unsigned long long q = 0;
  long long r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    q <<= 1;
    if (r & 0x10000) r ^= kPolynomial, q |= 1;
  }
  return static_cast<long long>(q);
}

#define CRCLAVIX_TARGET __attribute__((target("pclmul,ssse3")))

// Byte selectors (pshufb; 0x80 gives a zero byte), read 16 at a time from
// an offset: see slide().
constexpr unsigned char kSlide[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

CRCLAVIX_TARGET inline __m128i reversed(__m128i x) {
  return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// 16 bytes as a 128-bit number, the first byte highest.
CRCLAVIX_TARGET inline __m128i load_block(const unsigned char* p) {
  return reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// With from = 16 - t, the register's bytes moved up by t places (t of 0 to
// 16), zeros coming in below; with from = 32 - t, its top t bytes moved down
// to the bottom, zeros above.
CRCLAVIX_TARGET inline __m128i slide(__m128i x, std::size_t from) {
  return _mm_shuffle_epi8(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + from)));
}

// x * x^d modulo the polynomial (up to 80 bits), k holding x^(d+64) mod P in
// its high half and x^d mod P in its low half.
CRCLAVIX_TARGET inline __m128i move_on(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

// x followed by the last t bytes (1 to 15) before end, of a run of at least
// 16 bytes: x * x^(8t), its top t bytes moved on by x^128, plus those bytes.
CRCLAVIX_TARGET inline __m128i append_tail(__m128i x, const unsigned char* end, std::size_t t,
                                           __m128i by_16) {
  const __m128i low = slide(x, 16 - t);   // x's bytes t places up
  const __m128i high = slide(x, 32 - t);  // its top t bytes, at the bottom
  // The 16 bytes before end, of which the last t are kept.
  const __m128i last = load_block(end - 16);
  const __m128i tail = _mm_and_si128(last, slide(_mm_set1_epi8(-1), 32 - t));
  return _mm_xor_si128(_mm_xor_si128(move_on(high, by_16), low), tail);
}

// The CRC c followed by the n bytes at p (n >= 16).
CRCLAVIX_TARGET std::uint16_t carryless_update(std::uint16_t c, const unsigned char* p, std::size_t n) {
  const __m128i by_16 = _mm_set_epi64x(x_power_mod(192), x_power_mod(128));
  const __m128i by_64 = _mm_set_epi64x(x_power_mod(576), x_power_mod(512));
  // The CRC so far meets the first 16 bits.
  const __m128i crc = _mm_set_epi64x(static_cast<long long>(std::uint64_t{c} << 48), 0);
  const unsigned char* end = p + n;
  __m128i all;
  if (n >= 128) {
    __m128i run[4];
    for (int i = 0; i < 4; ++i) run[i] = load_block(p + 16 * i);
    run[0] = _mm_xor_si128(run[0], crc);
    for (p += 64; end - p >= 64; p += 64)
      for (int i = 0; i < 4; ++i) run[i] = _mm_xor_si128(move_on(run[i], by_64), load_block(p + 16 * i));
    all = run[0];
    for (int i = 1; i < 4; ++i) all = _mm_xor_si128(move_on(all, by_16), run[i]);
  } else {
    all = _mm_xor_si128(load_block(p), crc);
    p += 16;
  }
  for (; end - p >= 16; p += 16) all = _mm_xor_si128(move_on(all, by_16), load_block(p));
  if (p < end) all = append_tail(all, end, static_cast<std::size_t>(end - p), by_16);
  // The CRC is all * x^16 modulo the polynomial: H x^80 + L x^16 for the
  // halves H and L of all, its top part moved on by x^80 (below 80 bits),
  // the top 16 bits of that by x^64 (below 64 bits), then the remainder by
  // Barrett's reduction, exact for polynomials over GF(2).
  const __m128i by_80_64 = _mm_set_epi64x(x_power_mod(64), x_power_mod(80));
  all = _mm_xor_si128(_mm_clmulepi64_si128(all, by_80_64, 0x01), _mm_slli_si128(_mm_move_epi64(all), 2));
  all = _mm_xor_si128(_mm_clmulepi64_si128(all, by_80_64, 0x11), _mm_move_epi64(all));
  const __m128i barrett = _mm_set_epi64x(kPolynomial, x_power_quotient(64));
  const __m128i quotient = _mm_srli_si128(_mm_clmulepi64_si128(_mm_srli_epi64(all, 16), barrett, 0x00), 6);
  all = _mm_xor_si128(all, _mm_clmulepi64_si128(quotient, barrett, 0x10));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(all) & 0xFFFF);
}

bool has_carryless() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3"); }
#endif

}  // namespace

void Crc16::update(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
#ifdef CRCLAVIX_CARRYLESS
  if (n >= 16 && has_carryless()) {
    crc_ = carryless_update(crc_, p, n);
    return;
  }
#endif
  crc_ = table_update(crc_, p, n);
}

std::uint16_t table_crc16(std::uint16_t crc, const void* data, std::size_t n) {
  return table_update(crc, static_cast<const unsigned char*>(data), n);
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
  Key k;
  std::memcpy(k.data(), &kPairs[2u * (value >> 8)], 2);
  std::memcpy(k.data() + 2, &kPairs[2u * (value & 0xFF)], 2);
  return k;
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
