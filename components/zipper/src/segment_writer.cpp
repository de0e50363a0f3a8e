/*
 * Writes one spanned or split set as a chain of segments, each written first under the archive
 * name + ".part" and unbuffered, so a short write shows exactly what landed. begin opens the first
 * segment, write and write_record add bytes, and finish closes the last; in between next_segment
 * closes a full segment under the archive name and asks for a new disk (removable) or stages it as
 * a numbered volume (split). pos_, cap_ and the running CRC describe the open segment; the size
 * and CRC of the closed one identify the previous disk. Unless finish succeeded, the destructor
 * deletes the open segment and every staged volume.
 */
#include "segment_writer.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace zipper::detail {
namespace {

// A disk that cannot hold this much is taken as full.
constexpr std::uint64_t kMinSegment = 1024;
// Both local and central headers hold 32-bit offsets within a segment, so no segment may pass this
// size.
constexpr std::uint64_t kMaxSegment = 0xFFFFFFFFu;  // offsets are 32-bit
constexpr int kWrongDiskTries = 3;

// Keeps the trailing separator; a bare file name gives an empty folder, which the default
// free_space maps to ".".
std::string folder_of(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !pmsi::is_separator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}

// Size and CRC-32 of a whole file, or false when it cannot be read.
bool file_identity(const std::string& path, std::uint64_t& size, uLong& crc) {
  auto f = pmsi::open_file(path, "rb");
  if (!f) return false;
  std::vector<unsigned char> buf(64 * 1024);
  size = 0;
  crc = crc32(0L, Z_NULL, 0);
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f->get())) {
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    size += n;
  }
  return !std::ferror(f->get());
}

}  // namespace

// archive_ is declared before part_, so part_ is built from the member after the move, not from
// the moved-from parameter.
SegmentWriter::SegmentWriter(std::string archive, const SpanSettings& settings)
    : archive_(std::move(archive)), part_(staged_name(archive_)), settings_(settings) {}

SegmentWriter::~SegmentWriter() {
  if (!done_) discard();
}

// On a removable medium finished_ stays empty, so only the open segment on the current disk is
// removed; earlier disks are left alone.
void SegmentWriter::discard() {
  file_.reset();
  (void)pmsi::remove_file(part_);
  for (const auto& s : finished_) (void)pmsi::remove_file(s.staged);
  finished_.clear();
}

// Replaces the extension only when the last dot follows the last separator: "/d/arhssr.zip" with
// disk 1 gives "/d/arhssr.z02", disk 99 gives "/d/arhssr.z100".
std::string SegmentWriter::split_name(std::uint32_t disk) const {
  std::string stem = archive_;
  std::size_t dot = stem.rfind('.');
  std::size_t sep = stem.find_last_of(pmsi::kSeparator == '/' ? "/" : "\\/");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem.resize(dot);
  char ext[16];
  std::snprintf(ext, sizeof ext, ".z%02u", static_cast<unsigned>(disk + 1));
  return stem + ext;
}

int SegmentWriter::begin() { return open_segment(); }

int SegmentWriter::open_segment() {
  // The cap is the smallest of the volume size, the free space (removable only) and the segment
  // limit; with no volume size and 700 MB free, a disk takes 700 MB.
  std::uint64_t cap = settings_.volume_size ? settings_.volume_size : UINT64_MAX;
  if (settings_.removable) cap = std::min(cap, settings_.medium->free_space(folder_of(archive_)));
  cap = std::min(cap, kMaxSegment);
  // A newly inserted disk with under 1024 bytes free ends the add with kDiskFull rather than
  // prompting again.
  if (cap < kMinSegment) return kDiskFull;
  (void)pmsi::remove_file(part_);
  auto f = pmsi::open_file(part_, "wb");
  if (!f) return kAccess;
  file_ = std::move(f.value());
  // Unbuffered: a write refused for lack of space says exactly what landed.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  pos_ = 0;
  cap_ = cap;
  segment_crc_ = crc32(0L, Z_NULL, 0);
  return kSuccess;
}

int SegmentWriter::close_segment(const std::string& final_name) {
  if (file_) {
    bool ok = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    // errno is taken before fclose can change it, so ENOSPC from the flush still maps to
    // kDiskFull.
    int err = errno;
    ok = std::fclose(file_.release()) == 0 && ok;
    if (!ok) return err == ENOSPC ? kDiskFull : kAccess;
  }
  // finish passes part_ itself, leaving the last split segment under its staged name.
  if (final_name != part_ && !pmsi::rename_file(part_, final_name)) return kAccess;
  // Kept so previous_disk_in_drive can recognise this segment after the next disk is asked for.
  previous_size_ = pos_;
  previous_crc_ = segment_crc_;
  return kSuccess;
}

bool SegmentWriter::previous_disk_in_drive() const {
  std::uint64_t size = 0;
  uLong crc = 0;
  return pmsi::exists(archive_) && file_identity(pmsi::resolve(archive_), size, crc) &&
         size == previous_size_ && crc == previous_crc_;
}

int SegmentWriter::ask_for_disk() {
  // disk_ counts from 0 and is the segment just closed, so after disk_ 0 the user is asked for
  // disk 2.
  const int number = static_cast<int>(disk_) + 2;
  for (int wrong = 0;;) {
    // A missing handler counts as abort.
    bool ok = settings_.new_disk && *settings_.new_disk && (*settings_.new_disk)(number);
    if (!ok) {
      // The finished segment must not stay behind as if it were an archive.
      if (previous_disk_in_drive()) (void)pmsi::remove_file(archive_);
      return kAborted;
    }
    if (!previous_disk_in_drive()) return kSuccess;
    // The handler is asked again each time the previous disk is found still in place; the third
    // such answer deletes that segment and gives kWrongDisk.
    if (++wrong >= kWrongDiskTries) {
      (void)pmsi::remove_file(archive_);
      return kWrongDisk;
    }
  }
}

int SegmentWriter::next_segment() {
  // Disk numbers are 16-bit fields in the records, so the set stops short of 65,535 segments.
  if (disk_ + 1 >= 0xFFFF) return kUnsupported;
  if (settings_.removable) {
    if (int rc = close_segment(archive_)) return rc;
    if (int rc = ask_for_disk()) return rc;
  } else {
    // Kept under a temporary name: an older set's volume of the same name
    // stays whole until the new set is.
    std::string name = split_name(disk_);
    std::string staged = staged_name(name);
    if (int rc = close_segment(staged)) return rc;
    // Recorded so discard can delete the volume and finish can report it with its final name.
    finished_.push_back({name, staged, pos_});
  }
  ++disk_;
  return open_segment();
}

int SegmentWriter::put(const unsigned char* p, std::size_t n, std::size_t& written) {
  // Cleared first so a short write that sets no ENOSPC gives kAccess.
  errno = 0;
  written = settings_.medium->write(file_.get(), p, n);
  if (written > n) written = n;
  // The CRC and position advance only over bytes that landed, keeping them equal to the file's
  // content.
  segment_crc_ = crc32(segment_crc_, p, static_cast<uInt>(written));
  pos_ += written;
  if (written == n) return kSuccess;
  return errno == ENOSPC ? kDiskFull : kAccess;
}

// The medium filled before its free space said so: the segment ends at keep
// bytes (what came after is cut off) and the set goes on on the next disk.
int SegmentWriter::end_segment_at(std::uint64_t keep) {
  // keep 0 means nothing fitted on a fresh segment (a full disk was inserted); split volumes never
  // shrink, so a full folder ends the add.
  if (!settings_.removable || keep == 0) return kDiskFull;
  file_.reset();
  std::error_code ec;
  const std::string part = pmsi::resolve(part_);
  // The CRC is recomputed from the file because segment_crc_ included the bytes now cut off; cap_
  // = keep makes the next write or reserve move on to the next disk.
  if (std::filesystem::file_size(part, ec) < keep || ec) return kAccess;
  std::filesystem::resize_file(part, keep, ec);
  std::uint64_t size = 0;
  if (ec || !file_identity(part, size, segment_crc_) || size != keep) return kAccess;
  pos_ = cap_ = keep;
  return kSuccess;
}

// With cap 1000, pos 990 and 50 bytes, 10 go to this segment, then next_segment opens a new one
// for the other 40; a short write ends the segment where it stopped and the loop carries on there.
int SegmentWriter::write(const void* data, std::size_t n) {
  auto p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (pos_ == cap_)
      if (int rc = next_segment()) return rc;
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, cap_ - pos_));
    std::size_t written = 0;
    int rc = put(p, chunk, written);
    p += written;
    n -= written;
    if (rc == kDiskFull) rc = end_segment_at(pos_);
    if (rc) return rc;
  }
  return kSuccess;
}

// The maker is called only after the record's disk is known, so the end record can name its own
// disk; a refused write cuts the segment back to the record's start and the loop retries on the
// next disk.
int SegmentWriter::write_record(std::size_t n, const RecordMaker& make, std::uint32_t& disk,
                                std::uint32_t& offset) {
  for (;;) {
    if (int rc = reserve(n)) return rc;
    disk = disk_;
    offset = static_cast<std::uint32_t>(pos_);
    const std::uint64_t start = pos_;
    const std::vector<unsigned char> bytes = make(disk);
    // A maker giving other than n bytes would break the room reserved for the record.
    if (bytes.size() != n) return kUnsupported;
    std::size_t written = 0;
    int rc = put(bytes.data(), n, written);
    if (rc == kSuccess) return kSuccess;
    // Taken back whole: the record starts again on the next disk.
    if (rc == kDiskFull) rc = end_segment_at(start);
    if (rc) return rc;
  }
}

int SegmentWriter::reserve(std::size_t n) {
  if (pos_ + n <= cap_) return kSuccess;
  if (int rc = next_segment()) return rc;
  // kUnsupported when even a fresh segment is smaller than the record.
  return pos_ + n <= cap_ ? kSuccess : kUnsupported;
}

// On a removable medium the last segment takes the archive name and alone is reported; for a split
// set the staged volumes are reported in order, then the last segment under part_. done_ keeps the
// destructor from deleting the finished set.
int SegmentWriter::finish(std::vector<SetFile>& set) {
  if (settings_.removable) {
    if (int rc = close_segment(archive_)) return rc;
    set.push_back({archive_, "", pos_});
  } else {
    if (int rc = close_segment(part_)) return rc;
    set = std::move(finished_);
    set.push_back({archive_, part_, pos_});
  }
  finished_.clear();
  done_ = true;
  return kSuccess;
}

}  // namespace zipper::detail
