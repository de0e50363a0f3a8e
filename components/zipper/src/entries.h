#pragma once
// Internals of the zip component: the listed files and the two writers.
#include <cstdint>
#include <string>
#include <vector>

#include "zipper/zipper.h"

namespace zipper::detail {

struct Entry {
  std::string path;  // as resolved on disk
  std::string name;  // stored name: the file name without its folders
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  // Where its local header landed (spanned writer).
  std::uint32_t disk = 0;
  std::uint32_t offset = 0;
};

// Splits the CR-separated list, checks every file and the names.
// Returns kSuccess, kEmptyList, kAccess or kRepeatedNames.
int collect_entries(const std::string& list, std::vector<Entry>& entries);

// Size and CRC-32 of the file, read once. kSuccess or kAccess.
int measure(Entry& e);

// Bytes of a stored, unspanned archive holding the entries.
std::uint64_t stored_archive_size(const std::vector<Entry>& entries);

// The temporary name of a file of the set until it is complete.
std::string staged_name(const std::string& name);

// An ordinary archive through libzip under its staged name, renamed into
// place when it is complete and at most capacity bytes long (left under the
// staged name when staged). When it is larger, nothing is kept and too_large
// is set (result kSuccess). set receives the archive.
int write_single(const std::vector<Entry>& entries, int level, const std::string& archive,
                 std::uint64_t capacity, bool staged, bool& too_large, std::vector<SetFile>& set);

struct SpanSettings {
  bool removable = false;
  std::uint64_t volume_size = 0;  // 0: the medium's free space only (removable)
  const NewDiskHandler* new_disk = nullptr;
  const Medium* medium = nullptr;
};

// A spanned (removable) or split (volume size) set, stored entries. A split
// set is left complete under its staged names; set receives its files.
int write_spanned(std::vector<Entry>& entries, const std::string& archive, const SpanSettings& settings,
                  std::vector<SetFile>& set);

}  // namespace zipper::detail
