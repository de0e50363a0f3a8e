#pragma once
// Zip archives written by hand, whose directory may announce sizes that its
// data does not have: what a hostile sender builds.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tutelle_test {

struct CraftedEntry {
  std::string name;
  std::string data;  // as stored in the archive (deflated when method is 8)
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // announced
};

inline std::string raw_deflate(const std::string& plain) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::uint32_t crc_of(const std::string& plain) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
}

// A true entry: its sizes and CRC are those of plain.
inline CraftedEntry honest_entry(const std::string& name, const std::string& plain, bool deflated) {
  return {name, deflated ? raw_deflate(plain) : plain, static_cast<std::uint16_t>(deflated ? 8 : 0),
          crc_of(plain), static_cast<std::uint32_t>(plain.size())};
}

inline std::string crafted_zip(const std::vector<CraftedEntry>& entries) {
  auto u16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
  };
  auto u32 = [&u16](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string zip, dir;
  for (const auto& e : entries) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    auto header = [&](std::string& s, bool central) {
      u32(s, central ? 0x02014b50 : 0x04034b50);
      if (central) u16(s, 20);
      u16(s, 20);
      u16(s, 0);
      u16(s, e.method);
      u32(s, 0);
      u32(s, e.crc);
      u32(s, static_cast<std::uint32_t>(e.data.size()));
      u32(s, e.size);
      u16(s, static_cast<std::uint32_t>(e.name.size()));
      u16(s, 0);
      if (central) {
        u16(s, 0);
        u16(s, 0);
        u16(s, 0);
        u32(s, 0);
        u32(s, offset);
      }
      s += e.name;
    };
    header(zip, false);
    zip += e.data;
    header(dir, true);
  }
  const auto dir_offset = static_cast<std::uint32_t>(zip.size());
  zip += dir;
  u32(zip, 0x06054b50);
  u16(zip, 0);
  u16(zip, 0);
  u16(zip, static_cast<std::uint32_t>(entries.size()));
  u16(zip, static_cast<std::uint32_t>(entries.size()));
  u32(zip, static_cast<std::uint32_t>(dir.size()));
  u32(zip, dir_offset);
  u16(zip, 0);
  return zip;
}

}  // namespace tutelle_test
