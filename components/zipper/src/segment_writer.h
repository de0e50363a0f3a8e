#pragma once
// Writes the bytes of a spanned or split set segment by segment: closes a
// segment when it is full, names it, asks for the next disk on a removable
// medium, and deletes what it wrote when the set is given up.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "entries.h"

namespace zipper::detail {

class SegmentWriter {
 public:
  SegmentWriter(std::string archive, const SpanSettings& settings);
  ~SegmentWriter();
  SegmentWriter(const SegmentWriter&) = delete;
  SegmentWriter& operator=(const SegmentWriter&) = delete;

  int begin();
  // Bytes that may run over into the next segment (file data).
  int write(const void* data, std::size_t n);
  // A record of n bytes that never straddles two segments, made for the disk
  // it starts on; disk and offset receive where it starts.
  using RecordMaker = std::function<std::vector<unsigned char>(std::uint32_t disk)>;
  int write_record(std::size_t n, const RecordMaker& make, std::uint32_t& disk, std::uint32_t& offset);
  // Closes the current segment and goes on in the next one.
  int break_segment() { return next_segment(); }
  // Closes the last segment: under the archive name on a removable medium;
  // elsewhere the whole set stays under its staged names. set receives the
  // files of the set left in the archive's folder.
  int finish(std::vector<SetFile>& set);

  std::uint32_t disk() const { return disk_; }
  std::uint32_t position() const { return static_cast<std::uint32_t>(pos_); }
  std::uint64_t room() const { return cap_ - pos_; }

 private:
  int reserve(std::size_t n);
  int put(const unsigned char* p, std::size_t n, std::size_t& written);
  int end_segment_at(std::uint64_t keep);
  int open_segment();
  int close_segment(const std::string& final_name);
  int next_segment();
  int ask_for_disk();
  std::string split_name(std::uint32_t disk) const;
  bool previous_disk_in_drive() const;
  void discard();

  std::string archive_;
  std::string part_;
  SpanSettings settings_;
  pmsi::FilePtr file_;
  std::uint64_t pos_ = 0;
  std::uint64_t cap_ = 0;
  std::uint32_t disk_ = 0;
  uLong segment_crc_ = 0;
  std::uint64_t previous_size_ = 0;
  uLong previous_crc_ = 0;
  std::vector<SetFile> finished_;  // staged split segments, deleted on failure
  bool done_ = false;
};

}  // namespace zipper::detail
