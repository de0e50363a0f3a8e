#pragma once
// The reader beside the writer: an ordinary zip archive or a split/spanned
// set as zipper writes it (segments .z01, .z02, ... then .zip, offsets
// relative to each segment), stored or deflated entries, checking every
// CRC-32. What it reads comes from outside: every size and offset the
// directory announces is checked against the set before it is used, and an
// entry never yields more bytes than it announces. Its errors are French
// texts, for the person who opens the set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/result.h"

namespace zipper {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint32_t disk = 0;
  std::uint32_t offset = 0;
};

// Where an entry's bytes go, opened only once the entry's header is checked.
class EntryOutput {
 public:
  virtual ~EntryOutput() = default;
  // Before the first byte; its error is the one reported.
  virtual pmsi::Status open() = 0;
  virtual bool write(const void* data, std::size_t n) = 0;
  // After the last byte, whatever happened; false when the bytes did not all
  // reach their place.
  virtual bool close() = 0;
  // The entry turned out damaged or was not written whole: what was written
  // goes.
  virtual void discard() = 0;
};

class ZipSet {
 public:
  // path: the .zip (last segment); segments beside it are found by name.
  static pmsi::Result<ZipSet> open(const std::string& path);
  const std::vector<ZipEntry>& entries() const { return entries_; }
  std::size_t segment_count() const { return files_.size(); }
  // Gives the entry's bytes to out, checking size and CRC-32; on any failure
  // after out was opened, out discards what it got.
  pmsi::Status extract(const ZipEntry& e, EntryOutput& out);

 private:
  pmsi::Status add_segment(const std::string& path);
  pmsi::Result<std::size_t> find_end(std::vector<unsigned char>& tail);
  bool read_at(std::uint64_t at, void* buf, std::size_t n);
  pmsi::Status read_directory();

  std::vector<std::string> paths_;
  std::vector<pmsi::FilePtr> files_;
  std::vector<std::uint64_t> starts_;  // absolute offset of each segment
  std::uint64_t total_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace zipper
