#pragma once
// Reads an ordinary zip archive or a split/spanned set (segments .z01, .z02,
// ... then .zip, offsets relative to each segment), stored or deflated
// entries, checking every CRC-32.
#include <cstdint>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/result.h"

namespace tutelle::detail {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint32_t disk = 0;
  std::uint32_t offset = 0;
};

class ZipSet {
 public:
  // path: the .zip (last segment); segments beside it are found by name.
  static pmsi::Result<ZipSet> open(const std::string& path);
  const std::vector<ZipEntry>& entries() const { return entries_; }
  std::size_t segment_count() const { return files_.size(); }
  // Writes the entry's bytes to dest, checking size and CRC-32.
  pmsi::Status extract(const ZipEntry& e, const std::string& dest);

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

}  // namespace tutelle::detail
