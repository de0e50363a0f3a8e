/*
 * Locates the end of central directory record (and the zip64 records it points to), parses every
 * central directory entry, then reads each entry's local header and, with flag bit 3, its data
 * descriptor, and compares them field by field with the central copy. All reads go through a
 * ReadAt callback, so the path overload only wraps a FILE in a reader that refuses reads past the
 * file's end. The central directory's offset is the limit for local headers and data: nothing an
 * entry owns may reach into it. The first disagreement stops the walk and is returned with the
 * entry's stored name, or with an empty name for the archive as a whole.
 */
#include "zip_headers.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pmsi::updater::detail {
namespace {

// Record signatures and fixed sizes (APPNOTE 4.3).
constexpr std::uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50,
                        kEnd64Sig = 0x06064b50, kLocatorSig = 0x07064b50, kDescriptorSig = 0x08074b50;
// Fixed record sizes, without their variable-length name, extra and comment parts.
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kDescriptorFlag = 1u << 3;
// A 32-bit size or offset, or a 16-bit count, holding all ones means that the real value is in the
// zip64 extra field or record.
constexpr std::uint32_t kEscape32 = 0xFFFFFFFF;
constexpr std::uint16_t kEscape16 = 0xFFFF;

constexpr char kCentralUnreadable[] = "répertoire central illisible";
constexpr char kLocalUnreadable[] = "en-tête local illisible";
constexpr char kMismatch[] = "l'en-tête local ne correspond pas au répertoire central";
constexpr char kDescriptorMismatch[] = "le descripteur de données ne correspond pas au répertoire central";
constexpr char kOutside[] = "données hors de l'archive";

// Assembles width bytes little-endian, from the last byte down: the bytes 50 4b 03 04 give
// 0x04034b50. The caller must keep at + width within b.
std::uint64_t le(std::string_view b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint16_t le16(std::string_view b, std::size_t at) { return static_cast<std::uint16_t>(le(b, at, 2)); }
std::uint32_t le32(std::string_view b, std::size_t at) { return static_cast<std::uint32_t>(le(b, at, 4)); }
std::uint64_t le64(std::string_view b, std::size_t at) { return le(b, at, 8); }

// The zip64 extended information field of an extra block, if any.
std::optional<std::string_view> zip64_field(std::string_view extra) {
  // Walks the extra block as (id, length, data) records; a record whose length runs past the block
  // ends the search with nothing found.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = le16(extra, at), len = le16(extra, at + 2);
    if (at + 4 + len > extra.size()) break;
    if (id == kZip64Extra) return extra.substr(at + 4, len);
    at += 4 + std::size_t{len};
  }
  return std::nullopt;
}

// The 8-byte values of a zip64 field, in order, for those of `escaped`
// that hold the escape value; false when the field is missing or short.
bool widen(std::string_view extra, std::initializer_list<std::uint64_t*> escaped) {
  // Only escaped values take 8 bytes of the field, in the order given: with size and local_offset
  // escaped and compressed not, the first 8 bytes become the size and the next 8 the offset, so
  // the field must hold at least 16.
  std::size_t needed = 0;
  for (std::uint64_t* v : escaped)
    if (*v == kEscape32) ++needed;
  if (needed == 0) return true;
  auto field = zip64_field(extra);
  if (!field) return false;
  std::size_t at = 0;
  for (std::uint64_t* v : escaped) {
    if (*v != kEscape32) continue;
    if (at + 8 > field->size()) return false;
    *v = le64(*field, at);
    at += 8;
  }
  return true;
}

struct Directory {
  std::uint64_t entries = 0, size = 0, offset = 0;
  std::uint64_t end = 0;  // where the end records begin: the central directory lies before
};

Headers fault(std::string name, std::string reason) {
  Headers h;
  h.fault = HeaderFault{std::move(name), std::move(reason)};
  return h;
}

// The end of central directory record, closed exactly by its comment, and
// the zip64 record it points to when its fields hold escape values.
std::optional<Directory> find_directory(const ReadAt& read, std::uint64_t archive_size) {
  if (archive_size < kEndSize) return std::nullopt;
  // The comment is at most 0xFFFF bytes, so the record starts within the last 22 + 65535 bytes, or
  // anywhere in an archive smaller than that.
  const std::uint64_t tail_size = std::min<std::uint64_t>(archive_size, kEndSize + 0xFFFF);
  std::string tail;
  if (!read(archive_size - tail_size, static_cast<std::size_t>(tail_size), tail)) return std::nullopt;
  // Scans backward from the last place a 22-byte record fits, so the latest candidate is tried
  // first; a candidate counts only when its comment length makes it end exactly at the end of the
  // archive, which rejects a signature lying inside a comment.
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (le32(tail, at) != kEndSig || at + kEndSize + le16(tail, at + 20) != tail.size()) continue;
    Directory d;
    d.end = archive_size - tail_size + at;
    const std::uint16_t disk = le16(tail, at + 4), cd_disk = le16(tail, at + 6);
    const std::uint16_t here = le16(tail, at + 8), total = le16(tail, at + 10);
    d.entries = total;
    d.size = le32(tail, at + 12);
    d.offset = le32(tail, at + 16);
    // Any escaped field sends the reader to the zip64 records; otherwise the archive must sit on
    // disk 0 with this disk's entry count equal to the total.
    const bool zip64 = total == kEscape16 || here == kEscape16 || d.size == kEscape32 ||
                       d.offset == kEscape32 || disk == kEscape16 || cd_disk == kEscape16;
    if (!zip64) {
      if (disk != 0 || cd_disk != 0 || here != total) return std::nullopt;
      return d;
    }
    std::string locator, end64;
    // The zip64 locator sits just before the end record; the disk holding the zip64 record must be
    // 0 and the total disk count at most 1.
    if (d.end < kLocatorSize || !read(d.end - kLocatorSize, kLocatorSize, locator) ||
        le32(locator, 0) != kLocatorSig || le32(locator, 4) != 0 || le32(locator, 16) > 1)
      return std::nullopt;
    const std::uint64_t at64 = le64(locator, 8);
    // The zip64 end record must fit entirely before the locator, put itself and the central
    // directory on disk 0, and count as many entries on this disk as in total.
    if (at64 > d.end - kLocatorSize || d.end - kLocatorSize - at64 < kEnd64Size ||
        !read(at64, kEnd64Size, end64) || le32(end64, 0) != kEnd64Sig || le32(end64, 16) != 0 ||
        le32(end64, 20) != 0 || le64(end64, 24) != le64(end64, 32))
      return std::nullopt;
    d.entries = le64(end64, 32);
    d.size = le64(end64, 40);
    d.offset = le64(end64, 48);
    // From here on the central directory must end before the zip64 end record rather than before
    // the classic one.
    d.end = at64;
    return d;
  }
  return std::nullopt;
}

// Parses the central directory; an empty name and a reason when it cannot.
std::optional<std::string> read_central(const ReadAt& read, const Directory& d,
                                        std::vector<CentralEntry>& out) {
  // Rejects a directory reaching past where the end records begin, or claiming more entries than
  // 46-byte records could fill its size; this also bounds the read below.
  if (d.offset > d.end || d.size > d.end - d.offset || d.entries > d.size / kCentralSize)
    return kCentralUnreadable;
  std::string cd;
  if (!read(d.offset, static_cast<std::size_t>(d.size), cd)) return kCentralUnreadable;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < d.entries; ++i) {
    // at never exceeds cd.size(), since each step only passes lengths already checked to fit, so
    // these subtractions cannot wrap.
    if (cd.size() - at < kCentralSize || le32(cd, at) != kCentralSig) return kCentralUnreadable;
    const std::size_t name_len = le16(cd, at + 28), extra_len = le16(cd, at + 30),
                      comment_len = le16(cd, at + 32);
    if (cd.size() - at - kCentralSize < name_len + extra_len + comment_len) return kCentralUnreadable;
    CentralEntry e;
    e.flags = le16(cd, at + 8);
    e.method = le16(cd, at + 10);
    e.crc = le32(cd, at + 16);
    e.compressed = le32(cd, at + 20);
    e.size = le32(cd, at + 24);
    std::uint64_t disk = le16(cd, at + 34);
    e.local_offset = le32(cd, at + 42);
    e.name = cd.substr(at + kCentralSize, name_len);
    const std::string_view extra = std::string_view(cd).substr(at + kCentralSize + name_len, extra_len);
    // The disk number widens only from its 16-bit escape.
    if (disk == kEscape16) disk = kEscape32;
    // The zip64 field lists size, compressed size, local offset and disk in that order; after
    // widening the disk must be 0.
    if (!widen(extra, {&e.size, &e.compressed, &e.local_offset, &disk}) || (disk != 0 && disk != kEscape32))
      return kCentralUnreadable;
    out.push_back(std::move(e));
    at += kCentralSize + name_len + extra_len + comment_len;
  }
  return std::nullopt;
}

// The local header of one entry against its central copy; "" or the reason.
std::string check_local(const ReadAt& read, const CentralEntry& e, std::uint64_t data_end) {
  // data_end is the central directory's offset: the local header, its name and extra, and the
  // entry's data must all end before it.
  std::string head;
  if (e.local_offset > data_end || data_end - e.local_offset < kLocalSize ||
      !read(e.local_offset, kLocalSize, head) || le32(head, 0) != kLocalSig)
    return kLocalUnreadable;
  const std::size_t name_len = le16(head, 26), extra_len = le16(head, 28);
  std::string rest;
  if (data_end - e.local_offset - kLocalSize < name_len + extra_len ||
      !read(e.local_offset + kLocalSize, name_len + extra_len, rest))
    return kLocalUnreadable;
  const std::uint16_t flags = le16(head, 6), method = le16(head, 8);
  const std::uint32_t crc = le32(head, 14);
  std::uint64_t compressed = le32(head, 18), size = le32(head, 22);
  // The comparison is on the raw stored bytes, so two encodings of the same text differ.
  if (std::string_view(rest).substr(0, name_len) != e.name) return std::string(kMismatch) + " (nom)";
  if (method != e.method) return std::string(kMismatch) + " (méthode)";
  // A local zip64 field holds both sizes, uncompressed first.
  if (compressed == kEscape32 || size == kEscape32) {
    auto field = zip64_field(std::string_view(rest).substr(name_len));
    if (!field || field->size() < 16) return kLocalUnreadable;
    size = le64(*field, 0);
    compressed = le64(*field, 8);
  }
  const std::uint64_t data_start = e.local_offset + kLocalSize + name_len + extra_len;
  // The central compressed size decides where the data ends, and so where a descriptor is sought.
  if (data_end - data_start < e.compressed) return kOutside;
  const bool descriptor = (flags & kDescriptorFlag) != 0;
  const bool zeros = crc == 0 && compressed == 0 && size == 0;
  // With bit 3 set and the local CRC and sizes all zero, the values are checked against the
  // descriptor instead; any other local values must equal the central ones.
  if (!(descriptor && zeros)) {
    if (crc != e.crc) return std::string(kMismatch) + " (CRC)";
    if (compressed != e.compressed || size != e.size) return std::string(kMismatch) + " (taille)";
  }
  if (!descriptor) return {};
  // The descriptor: an optional signature, the CRC, then both sizes on 4
  // bytes, or on 8 in a zip64 archive.
  const std::uint64_t at = data_start + e.compressed;
  std::string d;
  // Reads up to 24 bytes (signature, CRC and two 8-byte sizes), fewer when the central directory
  // starts sooner; a short read is then judged by the length checks below.
  if (!read(at, static_cast<std::size_t>(std::min<std::uint64_t>(24, data_end - at)), d)) return kOutside;
  const std::size_t skip = d.size() >= 4 && le32(d, 0) == kDescriptorSig ? 4 : 0;
  const std::string_view v = std::string_view(d).substr(skip);
  // Both layouts are tried because the descriptor does not state its width; a 12-byte remainder
  // can only match the 4-byte form.
  const bool short_form = v.size() >= 12 && le32(v, 4) == e.compressed && le32(v, 8) == e.size;
  const bool long_form = v.size() >= 20 && le64(v, 4) == e.compressed && le64(v, 12) == e.size;
  if (v.size() < 12 || le32(v, 0) != e.crc || !(short_form || long_form)) return kDescriptorMismatch;
  return {};
}

}  // namespace

Headers read_headers(const ReadAt& read, std::uint64_t archive_size) {
  std::optional<Directory> d = find_directory(read, archive_size);
  // An end record that cannot be found is reported as an unreadable central directory.
  if (!d) return fault({}, kCentralUnreadable);
  Headers h;
  if (auto reason = read_central(read, *d, h.entries)) return fault({}, *reason);
  // Entries are checked in central directory order, so the fault names the first entry that
  // disagrees.
  for (const CentralEntry& e : h.entries) {
    std::string reason = check_local(read, e, d->offset);
    if (!reason.empty()) {
      h.fault = HeaderFault{e.name, std::move(reason)};
      return h;
    }
  }
  return h;
}

Headers read_headers(const std::string& archive_path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(archive_path.c_str(), "rb"));
  // The size comes from seeking to the end; ftell returns a long, which also caps the offsets the
  // reader can reach.
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return fault({}, kCentralUnreadable);
  const long end = std::ftell(file.get());
  if (end < 0) return fault({}, kCentralUnreadable);
  const ReadAt read = [&](std::uint64_t offset, std::size_t n, std::string& out) {
    // A request reaching past the file's end fails before any seek, as the ReadAt contract
    // requires.
    if (offset > static_cast<std::uint64_t>(end) || n > static_cast<std::uint64_t>(end) - offset)
      return false;
    out.resize(n);
    // Also false when the seek fails or fread returns fewer than n bytes.
    return std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out.data(), 1, n, file.get()) == n;
  };
  return read_headers(read, static_cast<std::uint64_t>(end));
}

}  // namespace pmsi::updater::detail
