#pragma once
// The merge machinery of etape1 and etape2 over the chaining files' records
// (formats/chaining_files.h, formats/srha.h): key comparison, field copies and
// the copy of a key.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/chaining_files.h"
#include "formats/field.h"

namespace chaining {

namespace detail {

// The comparison at the first byte where the keys differ or reach a NUL.
inline int compare_at(unsigned char ca, unsigned char cb) { return ca == cb ? 0 : ca < cb ? -1 : 1; }

// Looks at the word of keys a and b at `at` (W: 4 or 8 bytes, little-endian)
// for the first byte that differs or is NUL in a; sets c to the comparison
// there and returns true when there is one. Bytes before `at` are known equal
// and not NUL, so a window may overlap the previous one.
template <class W>
bool stop_in(const char* a, const char* b, std::size_t at, int& c) {
  constexpr W ones = static_cast<W>(~W{0}) / 0xFF;  // 0x01 in every byte
  constexpr W highs = ones * 0x80;
  W x, y;
  std::memcpy(&x, a + at, sizeof x);
  std::memcpy(&y, b + at, sizeof y);
  const W d = x ^ y;
  // High bit of the bytes that differ (exact), and of the NUL bytes of a
  // (a byte above a NUL may be flagged too: only the lowest flag counts).
  const W stop = ((((d & ~highs) + ~highs) | d) & highs) | ((x - ones) & ~x & highs);
  if (stop == 0) return false;
  const std::size_t k = at + static_cast<std::size_t>(std::countr_zero(stop)) / 8;
  c = compare_at(static_cast<unsigned char>(a[k]), static_cast<unsigned char>(b[k]));
  return true;
}

// Whether the word at p holds a NUL byte (its flags are all clear exactly
// when it holds none).
template <class W>
bool word_has_nul(const char* p) {
  constexpr W ones = static_cast<W>(~W{0}) / 0xFF;
  W x;
  std::memcpy(&x, p, sizeof x);
  return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

// Whether any of the n bytes at p is NUL, a word at a time.
inline bool has_nul(const char* p, std::size_t n) {
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      if (word_has_nul<std::uint64_t>(p + i)) return true;
    return i < n && word_has_nul<std::uint64_t>(p + n - 8);
  }
  if (n >= 4) return word_has_nul<std::uint32_t>(p) || word_has_nul<std::uint32_t>(p + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == '\0') return true;
  return false;
}

}  // namespace detail

// Compares two merge keys of `width` characters as the programs always have:
// byte order, a missing character counting as NUL, and equal once both reach
// a NUL. Inline: the merges compare every record's key two or three times, and
// with the width known the word steps unroll.
inline int compare_key(std::string_view a, std::string_view b, std::size_t width) {
  // Whole keys, the usual case, a word at a time.
  if constexpr (std::endian::native == std::endian::little) {
    if (width >= 4 && a.size() >= width && b.size() >= width) {
      int c = 0;
      if (width >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= width; i += 8)
          if (detail::stop_in<std::uint64_t>(a.data(), b.data(), i, c)) return c;
        if (i < width && detail::stop_in<std::uint64_t>(a.data(), b.data(), width - 8, c)) return c;
      } else if (detail::stop_in<std::uint32_t>(a.data(), b.data(), 0, c) ||
                 detail::stop_in<std::uint32_t>(a.data(), b.data(), width - 4, c)) {
        return c;
      }
      return 0;
    }
  }
  for (std::size_t i = 0; i < width; ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : '\0');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : '\0');
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') return 0;
  }
  return 0;
}

// Writes what "%W.Ws" prints of a field into out[0, width): its bytes up to
// the first NUL, at most width of them, right-aligned on width with blanks.
// Returns out + width. The record lines written per record are built this way
// into fixed buffers (the "%W.Ws" formats are kept beside each use and a test
// holds the two equal): a million lines through printf cost more than the
// merge itself.
inline char* put_padded(char* out, std::string_view f, std::size_t width) {
  // A whole field without NUL, the usual case, is copied as it stands.
  if (f.size() >= width && !detail::has_nul(f.data(), width)) {
    std::memcpy(out, f.data(), width);
    return out + width;
  }
  std::size_t n = 0;
  const std::size_t limit = f.size() < width ? f.size() : width;
  while (n < limit && f[n] != '\0') ++n;
  for (std::size_t i = n; i < width; ++i) *out++ = ' ';
  for (std::size_t i = 0; i < n; ++i) *out++ = f[i];
  return out;
}

// Whether the record holds its first n characters, none of them NUL: the
// fields within them then print as they stand ("%W.Ws" of a whole field).
inline bool holds_whole(std::string_view record, std::size_t n) {
  return record.size() >= n && !detail::has_nul(record.data(), n);
}

// Copies field f of a record known to hold it whole (see holds_whole) and
// returns out + its width: with the field's place known when compiling, a
// few moves.
inline char* copy_field(char* out, std::string_view record, formats::Field f) {
  std::memcpy(out, record.data() + f.offset, f.width);
  return out + f.width;
}

// A copy of a merge key (at most 32 characters), kept to compare the next
// record's key with after the reader has moved on.
class KeyCopy {
 public:
  // Every record's key is copied: in whole words, the last one overlapping
  // the one before, as a byte loop (or a memcpy call of unknown length) cost
  // a tenth of the merges.
  void assign(std::string_view key) {
    size_ = key.size() < sizeof text_ ? key.size() : sizeof text_;
    const char* k = key.data();
    if (size_ >= 8) {
      for (std::size_t i = 0; i + 8 <= size_; i += 8) std::memcpy(text_ + i, k + i, 8);
      std::memcpy(text_ + size_ - 8, k + size_ - 8, 8);
    } else if (size_ >= 4) {
      std::memcpy(text_, k, 4);
      std::memcpy(text_ + size_ - 4, k + size_ - 4, 4);
    } else {
      for (std::size_t i = 0; i < size_; ++i) text_[i] = k[i];
    }
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[32] = {};
  std::size_t size_ = 0;
};

}  // namespace chaining
