/*
 * Reads a ZIP archive split into segments (.z01, .z02 and so on, then the last file) as one
 * continuous run of bytes. open reads the end record of the last segment to learn how many
 * segments come before it, adds them in order with the last one at the end, and loads the central
 * directory into entries_. read_at maps a global offset onto a segment through starts_ and total_,
 * and every other read goes through it. extract reads an entry's local header, then either copies
 * stored data or inflates raw deflate data into an EntryOutput, checking the size and CRC before
 * it keeps the result.
 */
#include "zipper/zip_set.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zipper {
namespace {

// These are the ZIP signatures of the local header, the central directory header and the end
// record; the end record has a fixed part of 22 bytes.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kEndSize = 22;

// Little-endian reads: bytes 50 4B 03 04 give 0x04034b50.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }

pmsi::Error corrupt(const std::string& why) { return {"archive endommagée (" + why + ")"}; }

}  // namespace

pmsi::Status ZipSet::add_segment(const std::string& path) {
  auto f = pmsi::open_file(path, "rb");
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!f || ec) return pmsi::Error{"lecture impossible de " + path};
  paths_.push_back(path);
  // The segment's global start is taken before total_ grows: segments of 100 and 50 bytes get
  // starts 0 and 100, and total_ ends at 150.
  starts_.push_back(total_);
  total_ += size;
  files_.push_back(std::move(f.value()));
  return {};
}

pmsi::Result<ZipSet> ZipSet::open(const std::string& path) {
  const std::string last = pmsi::resolve(path);
  // The end record of the last segment says how many came before it; other
  // files of the same names (an older, longer set) are not looked at.
  std::uint32_t disks = 0;
  {
    ZipSet probe;
    if (auto st = probe.add_segment(last); !st) return pmsi::Error{st.error()};
    std::vector<unsigned char> tail;
    auto end = probe.find_end(tail);
    if (!end) return pmsi::Error{end.error()};
    // Bytes 4-5 of the end record hold its zero-based disk number, which is also the count of
    // earlier segments: 2 means .z01 and .z02 come before the last file.
    disks = static_cast<std::uint32_t>(tail[end.value() + 4] | tail[end.value() + 5] << 8);
  }
  std::string stem = last;
  std::size_t dot = stem.rfind('.');
  std::size_t sep = stem.find_last_of("/\\");
  // Only a dot after the last separator is cut, so "a/b.zip" becomes "a/b" while "dir.v/b" is kept
  // whole.
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem.resize(dot);
  ZipSet set;
  for (std::uint32_t i = 1; i <= disks; ++i) {
    char ext[32];
    // Numbers from 100 on take three digits, as in ".z100".
    std::snprintf(ext, sizeof ext, ".z%02u", static_cast<unsigned>(i));
    if (!pmsi::exists(stem + ext) || pmsi::is_directory(stem + ext))
      return pmsi::Error{"segment manquant : " + stem + ext + " (l'archive compte " +
                         std::to_string(disks + 1) + " segments)"};
    if (auto st = set.add_segment(pmsi::resolve(stem + ext)); !st) return pmsi::Error{st.error()};
  }
  if (auto st = set.add_segment(last); !st) return pmsi::Error{st.error()};
  if (auto st = set.read_directory(); !st) return pmsi::Error{st.error()};
  return set;
}

bool ZipSet::read_at(std::uint64_t at, void* buf, std::size_t n) {
  auto out = static_cast<unsigned char*>(buf);
  while (n > 0) {
    if (at >= total_) return false;
    // The scan goes back from the last segment to the first one starting at or before at;
    // starts_[0] is 0, so it stops there. With starts 0 and 100, at 120 falls in segment 1 at
    // offset 20.
    std::size_t seg = files_.size() - 1;
    while (starts_[seg] > at) --seg;
    std::uint64_t seg_end = seg + 1 < files_.size() ? starts_[seg + 1] : total_;
    // A read that crosses a segment boundary is cut at the boundary and goes on in the next
    // segment on the next pass.
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, seg_end - at));
    std::FILE* f = files_[seg].get();
    if (std::fseek(f, static_cast<long>(at - starts_[seg]), SEEK_SET) != 0 ||
        std::fread(out, 1, chunk, f) != chunk)
      return false;
    out += chunk;
    at += chunk;
    n -= chunk;
  }
  return true;
}

// Offset in tail (the last bytes of the last segment) of the end record.
pmsi::Result<std::size_t> ZipSet::find_end(std::vector<unsigned char>& tail) {
  const std::uint64_t last_size = total_ - starts_.back();
  if (last_size < kEndSize) return corrupt("fin d'archive absente");
  // The last bytes are read up to the longest possible comment, 65535, plus the fixed record.
  tail.resize(static_cast<std::size_t>(std::min<std::uint64_t>(last_size, 65535 + kEndSize)));
  if (!read_at(total_ - tail.size(), tail.data(), tail.size())) return corrupt("lecture");
  // The scan goes backward from the last place a 22-byte record fits. A signature counts only when
  // its comment length makes the record end exactly at the end of the file, so a signature that
  // turns up inside the comment is skipped.
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;)
    if (u32(&tail[at]) == kEndSignature && at + kEndSize + u16(&tail[at + 20]) == tail.size()) return at;
  return corrupt("fin d'archive absente");
}

pmsi::Status ZipSet::read_directory() {
  std::vector<unsigned char> tail;
  auto found = find_end(tail);
  if (!found) return pmsi::Error{found.error()};
  const unsigned char* end = &tail[found.value()];
  const std::uint32_t this_disk = u16(end + 4), cd_disk = u16(end + 6), count = u16(end + 10);
  const std::uint32_t cd_size = u32(end + 12), cd_offset = u32(end + 16);
  // The end record's disk number must match the segments opened: disk 2 needs 3 files.
  if (this_disk + 1 != files_.size()) return corrupt("nombre de segments");
  if (cd_disk > this_disk) return corrupt("répertoire central");
  // The sizes are checked against the set before anything is allocated.
  std::uint64_t pos = starts_[cd_disk] + cd_offset;
  if (pos + cd_size > total_) return corrupt("répertoire central");
  std::vector<unsigned char> cd(cd_size);
  if (!read_at(pos, cd.data(), cd.size())) return corrupt("répertoire central");
  std::size_t p = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // 46 bytes is the fixed part of a central header; names, extra fields and comments follow it.
    if (p + 46 > cd.size() || u32(&cd[p]) != kCentralSignature) return corrupt("répertoire central");
    ZipEntry e;
    // Bit 0 of the general-purpose flags marks an encrypted entry.
    if (u16(&cd[p + 8]) & 1) return corrupt("entrée chiffrée");
    e.method = u16(&cd[p + 10]);
    e.crc = u32(&cd[p + 16]);
    e.packed = u32(&cd[p + 20]);
    e.size = u32(&cd[p + 24]);
    std::size_t name_len = u16(&cd[p + 28]), extra = u16(&cd[p + 30]), comment = u16(&cd[p + 32]);
    e.disk = u16(&cd[p + 34]);
    e.offset = u32(&cd[p + 42]);
    if (p + 46 + name_len + extra + comment > cd.size() || e.disk > this_disk)
      return corrupt("répertoire central");
    // An entry's data lies inside the set: what it announces is then bounded
    // by the set's size and the compression ratio, before anything is read.
    if (starts_[e.disk] + e.offset + 30 + e.packed > total_) return corrupt("répertoire central");
    e.name.assign(reinterpret_cast<const char*>(&cd[p + 46]), name_len);
    entries_.push_back(std::move(e));
    // The next header follows this entry's variable fields.
    p += 46 + name_len + extra + comment;
  }
  return {};
}

pmsi::Status ZipSet::extract(const ZipEntry& e, EntryOutput& out) {
  unsigned char lh[30];
  std::uint64_t at = starts_[e.disk] + e.offset;
  if (!read_at(at, lh, sizeof lh) || u32(lh) != kLocalSignature) return corrupt("en-tête de " + e.name);
  // The local header's name and extra lengths are read from the local header itself and can differ
  // from the directory's.
  at += sizeof lh + u16(lh + 26) + u16(lh + 28);
  if (e.method != 0 && e.method != 8) return corrupt("méthode de compression inconnue pour " + e.name);
  if (e.method == 0 && e.packed != e.size) return corrupt("tailles de " + e.name);
  if (auto st = out.open(); !st) return st;

  z_stream z{};
  // Negative window bits select raw deflate with no zlib header or trailer.
  if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return pmsi::Error{"mémoire insuffisante"};
  std::vector<unsigned char> in(64 * 1024), plain(64 * 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t left = e.packed, produced = 0;
  // Stored data has no end marker, so it counts as finished from the start.
  bool ok = true, finished = e.method == 0, overflow = false;
  while (ok && left > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
    if (!read_at(at, in.data(), n)) {
      ok = false;
      break;
    }
    at += n;
    left -= n;
    if (e.method == 0) {
      crc = crc32(crc, in.data(), static_cast<uInt>(n));
      produced += n;
      ok = out.write(in.data(), n);
      continue;
    }
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    while (ok && z.avail_in > 0 && !finished) {
      z.next_out = plain.data();
      z.avail_out = static_cast<uInt>(plain.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) ok = false;
      std::size_t got = plain.size() - z.avail_out;
      // More than the directory announces is damage: stop before writing it.
      if (got > e.size - produced) {
        ok = false;
        overflow = true;
        break;
      }
      crc = crc32(crc, plain.data(), static_cast<uInt>(got));
      produced += got;
      if (!out.write(plain.data(), got)) ok = false;
      // Once the stream ends, the inner loop stops and any remaining input is not inflated.
      if (rc == Z_STREAM_END) finished = true;
    }
  }
  if (e.method == 8) inflateEnd(&z);
  // The output is closed even after a failure, before it is discarded below.
  ok = out.close() && ok;
  if (!ok || !finished || produced != e.size || crc != e.crc) {
    out.discard();
    if (overflow) return corrupt(e.name + " dépasse la taille annoncée");
    return corrupt("CRC incorrect pour " + e.name);
  }
  return {};
}

}  // namespace zipper
