// Spanned and split sets, stored entries (PKWARE APPNOTE: local file header,
// central directory file header, end of central directory record, spanning
// signature).
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "entries.h"
#include "segment_writer.h"

namespace zipper::detail {
namespace {

// Written first on disk 0 as 50 4B 07 08.
constexpr std::uint32_t kSpanningSignature = 0x08074b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0, MS-DOS
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;

// Little-endian builder: u32 writes the low half first, so 0x04034b50 becomes 50 4B 03 04.
class Record {
 public:
  Record& u16(std::uint32_t v) {
    b_.push_back(static_cast<unsigned char>(v));
    b_.push_back(static_cast<unsigned char>(v >> 8));
    return *this;
  }
  Record& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Record& bytes(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  const unsigned char* data() const { return b_.data(); }
  const std::vector<unsigned char>& bytes() const { return b_; }
  std::size_t size() const { return b_.size(); }

 private:
  std::vector<unsigned char> b_;
};

// 30 bytes plus the name: version, no flags, method 0, DOS time and date, CRC, equal compressed
// and uncompressed sizes, name length and no extra field.
Record local_header(const Entry& e) {
  Record r;
  r.u32(kLocalSignature).u16(kVersion).u16(0).u16(0).u16(e.dos_time).u16(e.dos_date);
  r.u32(e.crc).u32(static_cast<std::uint32_t>(e.size)).u32(static_cast<std::uint32_t>(e.size));
  r.u16(static_cast<std::uint32_t>(e.name.size())).u16(0).bytes(e.name);
  return r;
}

// 46 bytes plus the name; e.disk and e.offset, filled when the local header was written, give its
// start disk and its offset within that segment.
Record central_header(const Entry& e) {
  Record r;
  r.u32(kCentralSignature).u16(kVersion).u16(kVersion).u16(0).u16(0).u16(e.dos_time).u16(e.dos_date);
  r.u32(e.crc).u32(static_cast<std::uint32_t>(e.size)).u32(static_cast<std::uint32_t>(e.size));
  r.u16(static_cast<std::uint32_t>(e.name.size())).u16(0).u16(0);
  r.u16(e.disk).u16(0).u32(0).u32(e.offset).bytes(e.name);
  return r;
}

// Copies the file's bytes, checking that they are still those measured.
int copy_data(const Entry& e, SegmentWriter& w) {
  auto f = pmsi::open_file(e.path, "rb");
  if (!f) return kAccess;
  std::vector<unsigned char> buf(64 * 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t size = 0;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f->get())) {
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    size += n;
    if (size > e.size) return kAccess;
    if (int rc = w.write(buf.data(), n)) return rc;
  }
  if (std::ferror(f->get()) || size != e.size || crc != e.crc) return kAccess;
  return kSuccess;
}

}  // namespace

int write_spanned(std::vector<Entry>& entries, const std::string& archive, const SpanSettings& settings,
                  std::vector<SetFile>& set) {
  // Entry counts go in 16-bit fields of the end record.
  if (entries.size() > 0xFFFF) return kUnsupported;
  SegmentWriter w(archive, settings);
  if (int rc = w.begin()) return rc;
  // The maker refers to the record by reference, so each record must stay alive while write_record
  // runs, which each local here does.
  auto fixed = [](const Record& r) { return [&r](std::uint32_t) { return r.bytes(); }; };
  Record sig;
  sig.u32(kSpanningSignature);
  std::uint32_t disk = 0, offset = 0;
  if (int rc = w.write_record(sig.size(), fixed(sig), disk, offset)) return rc;

  for (auto& e : entries) {
    Record lh = local_header(e);
    // Fills e.disk and e.offset for the central header written later.
    if (int rc = w.write_record(lh.size(), fixed(lh), e.disk, e.offset)) return rc;
    if (int rc = copy_data(e, w)) return rc;
  }

  // The central directory and the end record go together into a fresh
  // segment when the current one cannot hold them all.
  std::uint64_t directory_size = 0;
  for (const auto& e : entries) directory_size += kCentralSize + e.name.size();
  // With 500 bytes of room, three entries with 10-byte names need 3 × 56 + 22 = 190 bytes and stay
  // in this segment.
  if (directory_size + kEndSize > w.room())
    if (int rc = w.break_segment()) return rc;

  std::uint32_t cd_disk = 0, cd_offset = 0;
  std::vector<std::uint32_t> record_disks;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Record ch = central_header(entries[i]);
    // Each header still goes through write_record, so a directory larger than one segment
    // continues on the next without splitting a record.
    if (int rc = w.write_record(ch.size(), fixed(ch), disk, offset)) return rc;
    // The directory's start is where its first header landed.
    if (i == 0) {
      cd_disk = disk;
      cd_offset = offset;
    }
    record_disks.push_back(disk);
  }
  // The end record names the disk it lands on.
  auto end_record = [&](std::uint32_t last) {
    std::uint32_t on_last = 0;
    for (auto d : record_disks) on_last += d == last;
    Record end;
    end.u32(kEndSignature)
        .u16(last)
        .u16(cd_disk)
        .u16(on_last)
        .u16(static_cast<std::uint32_t>(entries.size()));
    end.u32(static_cast<std::uint32_t>(directory_size)).u32(cd_offset).u16(0);
    return end.bytes();
  };
  // The maker receives the disk the end record actually starts on, which may be a new one if
  // reserve moved on.
  if (int rc = w.write_record(kEndSize, end_record, disk, offset)) return rc;
  return w.finish(set);
}

}  // namespace zipper::detail
