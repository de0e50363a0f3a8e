#include "common/table_sum.h"

#include <utility>
#include <vector>

#include "common/paths.h"

namespace pmsi {

namespace {

std::uint16_t add_rotate(std::uint16_t r, std::uint8_t c) {
  r = static_cast<std::uint16_t>(r + c);
  return static_cast<std::uint16_t>((r << 1) | (r >> 15));
}

// r through the N bytes at p, written out one after the other.
template <std::size_t... K>
std::uint16_t add_rotate_each(std::uint16_t r, const std::uint8_t* p, std::index_sequence<K...>) {
  ((r = add_rotate(r, p[K])), ...);
  return r;
}

}  // namespace

void TableSum::update(std::span<const std::uint8_t> bytes) {
  // The rotating sum is a chain, one byte after the other: sixteen bytes per
  // step, written out, leave the loop's own instructions to one byte in
  // sixteen (an RHA file of a million stays is 83 MB, summed while etape2
  // merges). The plain sum has a loop of its own, where the compiler adds
  // many bytes per step.
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint16_t r = r_;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) r = add_rotate_each(r, p + i, std::make_index_sequence<16>{});
  for (; i < n; ++i) r = add_rotate(r, p[i]);
  std::uint16_t s = s_;
  for (std::uint8_t c : bytes) s = static_cast<std::uint16_t>(s + c);
  r_ = r, s_ = s;
}

void TableSum::update(std::string_view bytes) {
  update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Sum4 TableSum::result() const {
  auto t = static_cast<std::uint16_t>((s_ >> 1) | (s_ << 15));
  return {static_cast<std::uint8_t>(r_ >> 8), static_cast<std::uint8_t>(r_ & 0xFF),
          static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t & 0xFF)};
}

Sum4 table_sum(std::span<const std::uint8_t> bytes) {
  TableSum sum;
  sum.update(bytes);
  return sum.result();
}

Sum4 table_sum(std::string_view bytes) {
  TableSum sum;
  sum.update(bytes);
  return sum.result();
}

Result<Sum4> table_sum_file(std::string_view path) {
  auto f = open_file(path, "rb");
  if (!f) return Error{f.error()};
  TableSum sum;
  std::vector<std::uint8_t> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f->get())) > 0) sum.update({buf.data(), n});
  if (std::ferror(f->get())) return Error{"read error: " + std::string(path)};
  return sum.result();
}

}  // namespace pmsi
